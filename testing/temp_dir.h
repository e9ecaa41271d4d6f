#pragma once

#include <filesystem>
#include <string_view>

// A folder of its own for one test: created under $TEST_TMPDIR (or the system's
// temporary folder) with a unique name, and removed with everything in it afterwards.
namespace kd::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kd::testing
