// Kardolin's entry point: opens the real terminal, runs the program in the current
// folder, and makes sure that every way out closes the files and restores the terminal.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/kardolin.h"
#include "app/program_end.h"
#include "app/store_failure.h"
#include "platform/record_store/record_store.h"
#include "platform/terminal/curses_backend.h"
#include "platform/terminal/printable.h"
#include "platform/terminal/terminal.h"
#include "screen/session.h"

namespace {

constexpr std::uint8_t kFarewellAttr = 0x0A;  // bright green on black, as "G+/N"

}  // namespace

int main(int argc, char** /*argv*/) {
  if (argc > 1) {
    std::fputs("usage: kardolin\n  Runs the address book of the current folder.\n", stderr);
    return 2;
  }
  std::string error;
  std::unique_ptr<kd::CursesTerminal> screen = kd::CursesTerminal::open(error);
  if (!screen) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  kd::SystemTime time;
  kd::Terminal term(*screen, *screen, time);
  std::string ending;  // why the program ended early, for the normal screen
  int status = 0;
  {
    kd::RecordStore store(std::filesystem::current_path());
    kd::Session session(term, store);
    kd::install_store_failure_handler(session);
    try {
      kd::KARDOLIN(session);
    } catch (const kd::ProgramEnd& end) {
      ending = end.message;
      status = 1;
    } catch (const kd::TerminalGone& gone) {
      ending = std::string("Kardolin ended: ") + gone.why;
      status = 1;
    } catch (const kd::StoreError& e) {
      ending = e.status.message();
      status = 1;
    }
    // The store's destructor closes and flushes both tables here, before the terminal
    // goes back to the normal screen.
  }
  if (status == 0) {
    screen->finish_with_line(1, "Thanks For Using Kardolin!", kFarewellAttr);
  } else {
    screen->close();
    // The whole line, which the top row may have shortened; a file name or a detail from
    // a file can hold any byte.
    if (!ending.empty()) std::fprintf(stderr, "kardolin: %s\n", kd::printable_utf8(ending).c_str());
  }
  return status;
}
