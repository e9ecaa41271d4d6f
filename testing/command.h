#pragma once

#include <string>

// Other programs run from a test: the system's Python readers and the like.
namespace kd::testing {

// Runs `command` through the shell and appends its standard output to `out`. Returns its
// exit status; -1 when it could not be started or did not exit by itself.
int run_command(const std::string& command, std::string& out);

}  // namespace kd::testing
