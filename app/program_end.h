#pragma once

#include <string>

namespace kd {

// Unwinds to main() when the program must end before Quit: the user answered N to a
// store failure, or a failure the program cannot go on from. main() restores the
// terminal, closes the files and shows `message` on the normal screen.
struct ProgramEnd {
  std::string message;
};

}  // namespace kd
