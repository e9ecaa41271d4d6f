/*
 * Creates a uniquely named folder under TEST_TMPDIR, or under the system's temporary folder when
 * that variable is unset or empty, and removes it with its contents on destruction.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kd::testing {

TempDir::TempDir() {
  const char* env = std::getenv("TEST_TMPDIR");
  const std::filesystem::path base = env != nullptr && *env != '\0'
                                         ? std::filesystem::path(env)
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "kd-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "TempDir: mkdtemp in " + base.string());
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;  // a destructor must not throw; a leftover folder is harmless
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kd::testing
