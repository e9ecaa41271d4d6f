// The whole program on the headless terminal: start-up, the main loop, Quit, and the
// store-failure line.
#include "app/kardolin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program_end.h"
#include "app/store_failure.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

namespace kd {
namespace {

class KardolinTest : public ::testing::Test {
 protected:
  KardolinTest() : store_(dir_.path()), session_(term_.terminal(), store_) {
    install_store_failure_handler(session_);
    // Saturday, December 10, 1994, 14:30:05.
    term_.time().set_local({{1994, 12, 10}, 14, 30, 5, 0});
  }

  // The screen is blank in the default colours but for the farewell line.
  void expect_farewell_only() {
    const ScreenBuffer& scr = term_.screen();
    const std::string farewell = "Thanks For Using Kardolin!";
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const Cell& cell = scr.at(r, c);
        if (r == 1 && c < static_cast<int>(farewell.size())) {
          EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(farewell[static_cast<std::size_t>(c)]));
          EXPECT_EQ(cell.attr, 0x0A) << "farewell in bright green at column " << c;
        } else {
          ASSERT_EQ(cell.ch, ' ') << "row " << r << " column " << c << "\n" << term_.dump();
          ASSERT_EQ(cell.attr, 0x07) << "row " << r << " column " << c;
        }
      }
    }
  }

  testing::TempDir dir_;
  testing::Term term_;
  RecordStore store_;
  Session session_;
};

TEST_F(KardolinTest, QuitLeavesOnlyTheFarewellLineAndClosesBothTables) {
  struct Case {
    const char* name;
    std::vector<int> menu_keys;
  };
  const Case cases[] = {
      {"digit 6", {'6'}},
      {"Enter on item 6 reached by Up", {key::kUp, key::kEnter}},
      {"Enter on item 6 reached by Down",
       {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::Term term;
    RecordStore store(dir.path());
    Session s(term.terminal(), store);
    term.keys({'x'});  // the title screen's key
    for (int k : c.menu_keys) term.keys({k});
    ASSERT_TRUE(term.completes([&] { KARDOLIN(s); }));
    EXPECT_FALSE(s.clock.running);
    EXPECT_TRUE(term.shows(1, 0, 1, 25, {"Thanks For Using Kardolin!"}));
    store.select(Area::kA);
    EXPECT_FALSE(store.has_table());
    store.select(Area::kB);
    EXPECT_FALSE(store.has_table());
  }
  term_.keys({' ', '6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
  expect_farewell_only();
}

TEST_F(KardolinTest, MissingTablesAreCreatedEmptyWithTheDefaultFields) {
  term_.keys({' ', '6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
  store_.select(Area::kB);
  store_.open_table(kAddressTable);
  EXPECT_EQ(store_.reccount(), 0u);
  ASSERT_EQ(store_.fields().size(), default_address_fields().size());
  for (std::size_t i = 0; i < store_.fields().size(); ++i) {
    EXPECT_EQ(store_.fields()[i].name, default_address_fields()[i].name);
    EXPECT_EQ(store_.fields()[i].width, default_address_fields()[i].width);
  }
  store_.select(Area::kA);
  store_.open_table(kKeywordTable);
  EXPECT_EQ(store_.fields().size(), 3u);
  store_.close_all();
  // Nothing at start-up reads an index: none was written either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KD_LNAME.NTX"));
}

TEST_F(KardolinTest, StartsWithTablesOpenInTheirAreasAndTheClockRunning) {
  term_.keys({' '});
  term_.check([&] {
    EXPECT_TRUE(session_.clock.running);
    EXPECT_EQ(store_.selected(), Area::kB);
    EXPECT_TRUE(store_.has_table());
    EXPECT_EQ(store_.index_expression(), "");
    EXPECT_TRUE(term_->century());
    EXPECT_TRUE(store_.hide_deleted());
    EXPECT_TRUE(term_.shows(20, 24, 20, 50, {"Saturday, December 10, 1994"}));
  });
  term_.pause(std::chrono::milliseconds(1000));
  term_.check([&] {
    // Two updates later it is 14:30:05.989: 950,478 ticks, 475,239 half-ticks; 14 hours
    // of 32,771 leave 16,445; 30 minutes of 546 leave 65; 65 / 9 is 7 seconds. The PC's
    // divisors run a little ahead of the true time, and the clock shows what they give.
    EXPECT_TRUE(term_.shows(21, 33, 21, 42, {" 14:30:07 "})) << "the clock moves on";
  });
  term_.keys({'6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
}

TEST_F(KardolinTest, EveryFlowRunsWithTheClockStoppedAndTheMenuComesBackOnItemOne) {
  struct Flow {
    int item;
    std::vector<int> leave;  // the keys that take the user out of it again
  };
  // Edit, delete and export leave by Esc in their menus; the new-name form by Esc and N
  // to its save question.
  const Flow flows[] = {
      {2, {key::kEsc}}, {3, {key::kEsc, 'N'}}, {4, {key::kEsc}}, {5, {key::kEsc}}};
  term_.keys({' '});
  for (const Flow& f : flows) {
    term_.keys({key::kDown, key::kDown});  // the highlight moves, then a digit chooses
    term_.keys({'0' + f.item});
    term_.check([&] { EXPECT_FALSE(session_.clock.running) << "flow " << f.item; });
    for (int k : f.leave) term_.keys({k});
    term_.check([&] {
      // The menu is back, drawn afresh, with item 1 highlighted and the clock running.
      EXPECT_TRUE(session_.clock.running) << "after flow " << f.item;
      EXPECT_EQ(term_.screen().at(7, 28).attr, 0x70) << "item 1 highlighted";
      EXPECT_EQ(term_.screen().at(9, 28).attr, 0x6F) << "item 3 plain, W+/GR";
    });
  }
  term_.keys({'6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
  // The discarded new name left the address table as it was.
  store_.select(Area::kB);
  store_.open_table(kAddressTable);
  EXPECT_EQ(store_.reccount(), 0u);
}

TEST_F(KardolinTest, TheClockNeverRunsWhileAFlowIsOnTheScreen) {
  term_.keys({' ', '1'});
  term_.check([&] {
    EXPECT_FALSE(session_.clock.running);
    EXPECT_TRUE(term_.shows(5, 28, 5, 49, {"   LOOK UP NAMES BY..."}));
  });
  term_.pause(std::chrono::milliseconds(2000));
  term_.check([&] {
    // Nothing wrote the time into the look-up menu's panel meanwhile.
    EXPECT_EQ(term_.row(21, 33, 42), "          ");
  });
  term_.keys({key::kEsc});
  term_.check([&] { EXPECT_TRUE(session_.clock.running) << "running again on the main menu"; });
  term_.keys({'6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
  EXPECT_FALSE(session_.clock.running);
}

TEST_F(KardolinTest, ATableThatCannotBeOpenedAsksRetryAndEndsOnN) {
  // A folder where the address table should be: it cannot be opened as a file.
  std::filesystem::create_directory(dir_ / "KD_DATA.DAT");
  term_.keys({' '});
  term_.check([&] {
    EXPECT_EQ(term_.row(0, 65, 76), "Retry? (Y/N)");
    EXPECT_NE(term_.row(0, 0, 40).find("KD_DATA.DAT"), std::string::npos) << term_.row(0, 0, 64);
  });
  term_.keys({'x', key::kEnter, 'n'});  // only Y or N is taken
  bool ended = false;
  ASSERT_TRUE(term_.completes([&] {
    try {
      KARDOLIN(session_);
    } catch (const ProgramEnd&) {
      ended = true;
    }
  }));
  EXPECT_TRUE(ended);
}

TEST_F(KardolinTest, RetryAfterTheCauseIsMendedGoesOnWithTheTopRowRestored) {
  // A good table made elsewhere, put in place while the question is up.
  testing::TempDir elsewhere;
  {
    RecordStore maker(elsewhere.path());
    maker.create_table(kAddressTable, default_address_fields());
  }
  std::filesystem::create_directory(dir_ / "KD_DATA.DAT");
  term_.keys({' '});
  term_.check([&] {
    EXPECT_EQ(term_.row(0, 65, 76), "Retry? (Y/N)");
    std::filesystem::remove(dir_ / "KD_DATA.DAT");
    std::filesystem::copy_file(elsewhere / "KD_DATA.DAT", dir_ / "KD_DATA.DAT");
  });
  term_.keys({'y'});
  term_.check([&] {
    EXPECT_TRUE(session_.clock.running);
    EXPECT_TRUE(term_.shows(1, 12, 1, 14, {"┌──"})) << "the main menu, whole";
  });
  term_.keys({'6'});
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));
}

TEST_F(KardolinTest, ASecondCopyOnTheSameFolderIsToldTheTablesAreInUse) {
  term_.keys({' ', '6'});
  // The first copy has created the tables and, like a running program, still holds them.
  ASSERT_TRUE(term_.completes([&] { KARDOLIN(session_); }));

  testing::Term term;
  RecordStore second(dir_.path());
  Session s(term.terminal(), second);
  install_store_failure_handler(s);
  term.keys({' '});
  term.check([&] {
    EXPECT_EQ(term.row(0, 65, 76), "Retry? (Y/N)");
    EXPECT_NE(term.row(0, 0, 64).find("in use"), std::string::npos) << term.row(0, 0, 64);
  });
  term.keys({'N'});
  bool ended = false;
  ASSERT_TRUE(term.completes([&] {
    try {
      KARDOLIN(s);
    } catch (const ProgramEnd&) {
      ended = true;
    }
  }));
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace kd
