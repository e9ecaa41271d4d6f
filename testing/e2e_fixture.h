#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

// The fixture of the end-to-end tests: a folder of the test's own and the programs of
// this build, run in a real terminal (a tmux pane of 80x25). A test skips where tmux
// cannot run.
namespace kd::testing {

class E2eTest : public ::testing::Test {
 protected:
  // Skips the test without tmux; fails it when the programs have not been built.
  void SetUp() override;

  // Fills the folder with the sample address book of `entries` names made from `seed`
  // (`kdtool sample`).
  void write_sample_book(int entries, int seed) const;
  // For the SetUp of a fixture that works on a sample book: SetUp() above, then the book.
  // False when the test has been skipped or has failed; the caller returns at once.
  bool set_up_sample_book(int entries, int seed);

  // An entry of the address table in the folder, its names as stored (blank-padded).
  struct BookEntry {
    std::uint32_t recno;
    std::string last;
    std::string first;
  };
  // The address table's entries in record order.
  std::vector<BookEntry> address_entries() const;

  // The programs of this build.
  static const std::filesystem::path& kardolin_program();
  static const std::filesystem::path& kdtool_program();

  // kardolin started in a new pane, working in the folder.
  std::unique_ptr<TmuxSession> start_kardolin() const;
  // kardolin started and taken past its title screen: the main menu is up, or the test
  // has failed.
  std::unique_ptr<TmuxSession> start_at_main_menu() const;
  // From a menu of the look-up, edit or delete flow: item 5, back to the main menu.
  void back_to_main_menu(const TmuxSession& t) const;
  // From the main menu: Quit; the program ends with exit status 0.
  void quit(const TmuxSession& t) const;

  TempDir dir_;
};

}  // namespace kd::testing
