#pragma once

#include <memory>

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

  // kardolin started in a new pane, working in the folder.
  std::unique_ptr<TmuxSession> start_kardolin() const;
  // kardolin started and taken past its title screen: the main menu is up, or the test
  // has failed.
  std::unique_ptr<TmuxSession> start_at_main_menu() const;

  TempDir dir_;
};

}  // namespace kd::testing
