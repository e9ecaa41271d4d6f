/*
 * Runs a shell command through popen, reads its output in 4096-byte chunks until the stream ends,
 * and maps pclose's wait status to an exit code.
 */
#include "testing/command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace kd::testing {

int run_command(const std::string& command, std::string& out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kd::testing
