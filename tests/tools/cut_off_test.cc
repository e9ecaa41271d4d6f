// What a cut-off change leaves in a folder, as kdtool sees it: `kdtool check` names the
// change mark and the temporaries in plain words and changes nothing; `kdtool reindex` and
// `kdtool import`, which end with the rebuild that follows a deletion, leave neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/record_store/change_mark.h"
#include "platform/record_store/record_store.h"
#include "testing/temp_dir.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using test::kdtool;

constexpr const char* kStale = ".KD_LNAME.NTX.kdtmp-abcdefgh";

struct Command {
  const char* what;
  std::string args;  // after the folder
  const char* name;  // the command
};

TEST(CutOffChange, CheckNamesWhatWasLeftAndTheRebuildingCommandsClearIt) {
  const testing::TempDir vcards;
  {
    std::ofstream(vcards / "one.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Able;Ann;;;\r\n"
                                         "FN:Ann Able\r\nEND:VCARD\r\n";
  }
  for (const Command& c : {Command{"reindex", "", "reindex"},
                           Command{"import", " " + (vcards / "one.vcf").string(), "import"}}) {
    SCOPED_TRACE(c.what);
    const testing::TempDir d;
    ASSERT_EQ(kdtool("sample " + d.path().string() + " --n 30").status, 0);
    { std::ofstream(d / std::string(kChangeMarkFile)) << "under way\n"; }
    { std::ofstream(d / kStale) << "half an index"; }

    const test::Outcome check = kdtool("check " + d.path().string());
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("kdtool: KD_CHNG.MRK: a change was cut off before the indexes "
                             "and the keyword table were brought in line with it; starting "
                             "Kardolin or `kdtool reindex` repairs it"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find(std::string("kdtool: ") + kStale +
                             ": a temporary file of 13 bytes left by a rebuild that was cut "
                             "off"),
              std::string::npos)
        << check.err;
    EXPECT_TRUE(fs::exists(d / std::string(kChangeMarkFile))) << "the check changes nothing";
    EXPECT_TRUE(fs::exists(d / kStale)) << "the check changes nothing";

    const test::Outcome run = kdtool(std::string(c.name) + " " + d.path().string() + c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(d / std::string(kChangeMarkFile)));
    EXPECT_FALSE(fs::exists(d / kStale));
    const test::Outcome again = kdtool("check " + d.path().string());
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

// A new-name form cut off: `kdtool reindex` removes its record when nothing was typed into
// it (blank but for COMMON and UPDATED), as a start of the program does, and keeps it
// otherwise.
TEST(CutOffChange, ReindexRemovesTheNewNameFormsRecordOnlyWhenNothingWasTypedIntoIt) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "a last name typed" : "nothing typed");
    const testing::TempDir d;
    ASSERT_EQ(kdtool("sample " + d.path().string() + " --n 30").status, 0);
    {
      RecordStore store(d.path());
      store.open_table("KD_DATA.DAT");
      store.append_blank_through();
      store.replace("COMMON", 31.0);
      store.replace_date("UPDATED", "19941210");
      if (typed) store.replace("LASTNAME", "Typed");
    }
    ASSERT_TRUE(fs::exists(d / std::string(kChangeMarkFile)));
    const test::Outcome run = kdtool("reindex " + d.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(typed ? ": 31 records" : ": 30 records"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(d / std::string(kChangeMarkFile)));
  }
}

}  // namespace
}  // namespace kd
