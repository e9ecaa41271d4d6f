#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "testing/text.h"

// Runs the kdtool program as a whole process, bounded in time, and keeps what it wrote.
namespace kd::test {

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;  // standard output
  std::string err;  // standard error
};

// `args` go to a shell as written: the tests' paths hold no blanks.
inline Outcome kdtool(const std::string& args) {
  const testing::TempDir capture;
  const std::string cmd = "timeout 300 " KD_BINARY_DIR "/tools/kdtool " + args + " >" +
                          (capture / "out").string() + " 2>" + (capture / "err").string();
  const int rc = std::system(cmd.c_str());
  Outcome o;
  o.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  if (o.status == 124) o.status = -1;  // timed out
  o.out = testing::file_bytes(capture / "out");
  o.err = testing::file_bytes(capture / "err");
  return o;
}

}  // namespace kd::test
