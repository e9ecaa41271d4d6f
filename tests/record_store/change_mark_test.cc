// The change mark: on disk before a table byte changes, gone only when cleared; a mark
// set for a change that never reached a table goes with the store; the through-append
// leaves the file as it was when it fails. And the clean-up of the temporaries that
// writers left behind when they died.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_store/change_mark.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/temporaries.h"
#include "testing/fault_fs.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using testing::FaultFs;

// Two fields, a text NAME ten wide and a number NUM five wide; the fixture's table and the table
// made in the cases both use them.
const std::vector<FieldInfo> kFields = {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}};

// A full disk at some call: it fails, a write after putting 5 bytes down, and the calls
// after it go through.
FaultFs::Fault disk_full() {
  FaultFs::Fault f;
  // The through-append test expects this error to come back as FailKind::kDiskFull.
  f.error = ENOSPC;
  // With a cut of 5, the failing write has still put part of its bytes down, so the test sees
  // whether the store takes a partial write back.
  f.cut = 5;
  return f;
}

class ChangeMarkTest : public ::testing::Test {
 protected:
  // T.DAT with three records, A to C, made and closed.
  void SetUp() override {
    RecordStore s(dir_.path());
    s.create_table("T.DAT", kFields);
    s.open_table("T.DAT");
    for (const char* name : {"A", "B", "C"}) {
      s.append_blank();
      s.replace("NAME", name);
    }
    // The appends set the mark. Clearing it here makes every test begin from an unmarked folder,
    // and the assert below checks that.
    s.clear_change_mark();
    s.close_all();
    ASSERT_FALSE(fs::exists(mark_path()));
  }
  fs::path mark_path() const { return dir_ / std::string(kChangeMarkFile); }
  fs::path table_path() const { return dir_ / "T.DAT"; }
  // symlink_status does not follow a link, so a link at the mark's name counts as a mark even when
  // its target is missing.
  bool marked() const { return fs::symlink_status(mark_path()).type() != fs::file_type::not_found; }

  testing::TempDir dir_;
};

TEST_F(ChangeMarkTest, EveryChangeToATableSetsTheMarkFirstAndOnlyTheClearRemovesIt) {
  struct Case {
    const char* name;
    std::function<void(RecordStore&)> change;
    bool sets;
  };
  // `sets` says whether the change must leave a mark. An index build, movement and reading,
  // creating another table, and a replace with the pointer past the end (go_to(99) on three
  // records) must not.
  const Case cases[] = {
      {"a field replaced", [](RecordStore& s) { s.replace("NAME", "X"); }, true},
      {"a number replaced", [](RecordStore& s) { s.replace("NUM", 7.0); }, true},
      {"a record marked", [](RecordStore& s) { s.mark_deleted(); }, true},
      {"a record appended", [](RecordStore& s) { s.append_blank(); }, true},
      {"records appended whole",
       [](RecordStore& s) { s.append_records(std::string(s.record_length(), ' '), 1); }, true},
      {"an appended record written through", [](RecordStore& s) { s.append_blank_through(); },
       true},
      {"a pack", [](RecordStore& s) { s.pack(); }, true},
      {"a zap", [](RecordStore& s) { s.zap(); }, true},
      {"an index built", [](RecordStore& s) { s.build_index("NAME", "T.NTX"); }, false},
      {"movement and reading", [](RecordStore& s) { s.skip(2), (void)s.field("NAME"); }, false},
      {"a field replaced at the end of the file",
       [](RecordStore& s) { s.go_to(99), s.replace("NAME", "X"); }, false},
      {"a table created", [](RecordStore& s) { s.create_table("NEW.DAT", kFields); }, false},
  };
  // Each case checks the mark at three moments over two stores, then clears it, so the next case
  // starts unmarked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RecordStore s(dir_.path());
      s.open_table("T.DAT");
      c.change(s);
      EXPECT_EQ(marked(), c.sets) << "right after the change";
      s.close_all();
      // change_marked() still answers after close_all, from the folder rather than from an open
      // table.
      EXPECT_EQ(s.change_marked(), c.sets) << "after the tables are closed";
    }
    // Ending the store does not remove a mark it set.
    EXPECT_EQ(marked(), c.sets) << "after the store has ended";
    {
      RecordStore s(dir_.path());
      s.open_table("T.DAT");
      // Only this clear removes the mark; closing the tables and ending the store both left it.
      s.clear_change_mark();
      EXPECT_FALSE(s.change_marked());
    }
    EXPECT_FALSE(marked());
  }
}

TEST_F(ChangeMarkTest, TheMarkSaysWhatHappenedAndNamesTheNewNameFormsRecord) {
  RecordStore s(dir_.path());
  s.open_table("T.DAT");
  s.replace("NAME", "X");
  // A plain replace names no record, and 0 stands for none.
  EXPECT_EQ(s.change_mark_new_record(), 0u);
  // The mark is read while the store is still open, so it is already on disk.
  const std::string plain = read_bytes(mark_path());
  EXPECT_NE(plain.find("starting Kardolin or `kdtool reindex` puts the book back in line"),
            std::string::npos)
      << plain;
  // A through-append after A to C adds record 4, and the mark is rewritten to name it.
  s.append_blank_through();
  EXPECT_EQ(s.recno(), 4u);
  EXPECT_EQ(s.change_mark_new_record(), 4u);
  EXPECT_NE(read_bytes(mark_path()).find("appended record 4."), std::string::npos);
}

TEST_F(ChangeMarkTest, AMarkFoundThereOrALinkCountsAsSetAndALinkIsRemovedAsALink) {
  test::write_bytes(dir_ / "elsewhere.txt", "not the store's");
  // A relative link target resolves inside the store's folder, to elsewhere.txt.
  fs::create_symlink("elsewhere.txt", mark_path());
  {
    RecordStore s(dir_.path());
    s.open_table("T.DAT");
    EXPECT_TRUE(s.change_marked());
    EXPECT_EQ(s.change_mark_new_record(), 0u) << "a link is not read";
    s.replace("NAME", "X");
    s.close_all();
    // The change finds the mark already set and leaves the link in place.
    EXPECT_TRUE(fs::is_symlink(mark_path())) << "not written over";
  }
  EXPECT_TRUE(fs::is_symlink(mark_path())) << "a mark this run did not set stays at the end";
  {
    RecordStore s(dir_.path());
    // Clearing needs no open table.
    s.clear_change_mark();
  }
  EXPECT_FALSE(marked());
  // Removing the link leaves its target's bytes untouched.
  EXPECT_EQ(read_bytes(dir_ / "elsewhere.txt"), "not the store's");
}

TEST_F(ChangeMarkTest, WriteThroughPutsEachStoredFieldOnDiskAtOnce) {
  RecordStore s(dir_.path());
  s.open_table("T.DAT");
  s.set_write_through(true);
  // Record 2 is not the last one, so the write lands in the middle of the file.
  s.go_to(2);
  s.replace("NAME", "Written");
  // Read from the file while the store still holds it.
  EXPECT_NE(read_bytes(table_path()).find("Written"), std::string::npos);
  s.set_write_through(false);
  s.replace("NAME", "Held");
  // Without write-through, the replace stays in memory until the pointer moves or a flush.
  EXPECT_EQ(read_bytes(table_path()).find("Held"), std::string::npos)
      << "without it a change waits for the pointer to move";
}

// A through-append cut at each call: either the record is on disk, counted, under a mark
// that names it, or the table's file is byte for byte as it was and no mark is left.
TEST_F(ChangeMarkTest, AThroughAppendThatFailsLeavesTheFolderAsItWas) {
  const std::string before = read_bytes(table_path());
  // The append runs once for each fault point, with the fault at that call, and the second lambda
  // checks each run's outcome. The returned count of points is checked at the end.
  const int points = testing::for_each_fault_point(
      disk_full(),
      [&](const std::shared_ptr<FaultFs>& files) {
        // Only the appending store goes over the faulting file system; the checking stores use the
        // real one.
        RecordStore s(dir_.path(), files);
        s.open_table("T.DAT");
        s.append_blank_through();
      },
      [&](const testing::FaultRun& run) {
        // No failure means the fault lay past the append's calls, so record 4 must be counted and
        // named by the mark.
        if (!run.failure) {
          RecordStore s(dir_.path());
          s.open_table("T.DAT");
          EXPECT_EQ(s.reccount(), 4u);
          EXPECT_EQ(s.change_mark_new_record(), 4u);
        } else {
          EXPECT_EQ(run.failure->kind, FailKind::kDiskFull);
          EXPECT_EQ(read_bytes(table_path()), before);
          EXPECT_FALSE(marked());
          for (const StoreTemporary& t : find_store_temporaries(dir_.path())) {
            ADD_FAILURE() << "left behind: " << t.name;
          }
        }
        // Putting the table back and removing any mark resets the folder for the next fault point.
        test::write_bytes(table_path(), before);
        fs::remove(mark_path());
      });
  EXPECT_GE(points, 7) << "the mark's create, write, sync, rename, folder sync, then the "
                          "record, the count and their sync";
}

TEST(StaleTemporaries, OnlyTheStoresOwnWhoseWriterIsGoneAreRemovedWhenTheFolderIsTaken) {
  testing::TempDir dir;
  {
    RecordStore s(dir.path());
    s.create_table("T.DAT", kFields);
  }
  // Both stale names are hidden: a store file's name, then ".kdtmp-", then eight lower-case
  // letters or digits. The names in `others` each break one of these.
  const std::vector<std::string> stale = {".T.DAT.kdtmp-0123abcd", ".KD_LNAME.NTX.kdtmp-zz99yy88"};
  const std::vector<std::string> others = {
      ".T.DAT.kdtmp-0123abc",   // one character short
      ".T.DAT.kdtmp-0123ABCD",  // upper case is not the store's
      "T.DAT.kdtmp-0123abcd",   // not hidden
      "notes.txt",
  };
  for (const std::string& n : stale) test::write_bytes(dir / n, "left by a killed writer");
  for (const std::string& n : others) test::write_bytes(dir / n, "someone else's");
  test::write_bytes(dir / "target.txt", "a link's target");
  // A link in the temporaries' form is neither listed nor removed.
  fs::create_symlink("target.txt", dir / ".X.NTX.kdtmp-11111111");
  // A live writer: this test holds the lock, as a writer holds its temporary's.
  const fs::path live = dir / ".KD_FNAME.NTX.kdtmp-abcdefgh";
  test::write_bytes(live, "being written");
  FileHandle held(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
  // LOCK_NB makes flock fail at once instead of waiting. An exclusive lock held on the file is
  // what makes a temporary count as live.
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  const std::vector<StoreTemporary> found = find_store_temporaries(dir.path());
  // The look-alikes and the link are left out, and the three found come in name order.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, ".KD_FNAME.NTX.kdtmp-abcdefgh");
  EXPECT_TRUE(found[0].live);
  EXPECT_EQ(found[1].name, ".KD_LNAME.NTX.kdtmp-zz99yy88");
  EXPECT_FALSE(found[1].live);
  // 23 is the length of "left by a killed writer".
  EXPECT_EQ(found[1].size, 23u);

  {
    RecordStore s(dir.path());
    // This store must keep the stale temporaries; the next one leaves clean-up on and removes
    // them.
    s.set_remove_stale_temporaries(false);
    s.open_table("T.DAT");
  }
  for (const std::string& n : stale) EXPECT_TRUE(fs::exists(dir / n)) << "kept when asked: " << n;
  {
    RecordStore s(dir.path());
    s.open_table("T.DAT");
  }
  for (const std::string& n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const std::string& n : others) EXPECT_EQ(read_bytes(dir / n), "someone else's") << n;
  EXPECT_TRUE(fs::is_symlink(dir / ".X.NTX.kdtmp-11111111"));
  // The live temporary survives the clean-up because its lock is still held.
  EXPECT_EQ(read_bytes(live), "being written");
}

TEST(StaleTemporaries, AWritersTemporaryIsLockedWhileItLives) {
  testing::TempDir dir;
  RealFileSystem files;
  fs::path temp;
  FileHandle fd;
  // create_beside returns 0 and hands back the temporary's path and an open handle. While that
  // handle is open, the temporary counts as live.
  ASSERT_EQ(files.create_beside(dir / "T.NTX", temp, fd), 0);
  ASSERT_EQ(find_store_temporaries(dir.path()).size(), 1u);
  EXPECT_TRUE(find_store_temporaries(dir.path())[0].live);
  // The return value is the number removed, 0 while the writer's handle is open.
  EXPECT_EQ(remove_stale_temporaries(files, dir.path()), 0);
  fd.reset();  // the writer is gone
  EXPECT_FALSE(find_store_temporaries(dir.path())[0].live);
  EXPECT_EQ(remove_stale_temporaries(files, dir.path()), 1);
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace kd
