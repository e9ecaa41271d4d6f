// A change cut off at any moment: an edit, a new name kept or discarded, and a deletion,
// each run through the whole program on the headless terminal with a power cut planted at
// every call by which the store changes the disk, one run per call. After each cut the next
// start shows the reindexing notice exactly when the change mark was on disk, the folder
// checks out in line, every entry the user did not delete is there with every field
// already left, and a look-up by each index finds the record that carries its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/kardolin.h"
#include "data/folder_check.h"
#include "data/tables.h"
#include "platform/record_store/change_mark.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/temporaries.h"
#include "screen/session.h"
#include "testing/case_names.h"
#include "testing/fault_fs.h"
#include "testing/temp_dir.h"
#include "testing/term.h"
#include "testing/text.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using testing::FaultFs;

constexpr std::string_view kNotice = "Please Wait While Reindexing";

// The fault seam's twin, naming each call that changes the disk by what it acts on
// ("write KD_DATA.DAT", "rename KD_LNAME.NTX", "remove KD_CHNG.MRK"), so that a run can
// say where its cut fell and which calls came before it.
class NamingFs final : public FileSystem {
 public:
  explicit NamingFs(std::shared_ptr<FaultFs> inner) : inner_(std::move(inner)) {}

  // The call at which the fault tripped, or empty.
  std::string cut_at() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return cut_at_;
  }
  // Whether a call of this name came before the cut (or ran, without one).
  bool reached(const std::string& name) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return before_cut_.count(name) > 0;
  }

  int open(const fs::path& file, FileHandle& out, int& write_refused) override {
    const int err = inner_->open(file, out, write_refused);
    if (err == 0) name_fd(out.get(), file);
    return err;
  }
  int create_beside(const fs::path& target, fs::path& temp, FileHandle& out) override {
    return note("create " + target.filename().string(), [&] {
      const int err = inner_->create_beside(target, temp, out);
      if (err == 0) name_fd(out.get(), target);
      return err;
    });
  }
  int write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) override {
    return note("write " + fd_name(fd), [&] { return inner_->write(fd, bytes, n, offset); });
  }
  int sync(int fd) override {
    return note("sync " + fd_name(fd), [&] { return inner_->sync(fd); });
  }
  int truncate(int fd, std::uint64_t size) override {
    return note("truncate " + fd_name(fd), [&] { return inner_->truncate(fd, size); });
  }
  int rename(const fs::path& from, const fs::path& to) override {
    return note("rename " + to.filename().string(), [&] { return inner_->rename(from, to); });
  }
  int sync_folder(const fs::path& folder) override {
    return note("sync folder", [&] { return inner_->sync_folder(folder); });
  }
  int remove(const fs::path& file) override {
    const std::string name = is_store_temporary(file.filename().string())
                                 ? std::string("a temporary")
                                 : file.filename().string();
    return note("remove " + name, [&] { return inner_->remove(file); });
  }

 private:
  void name_fd(int fd, const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fds_[fd] = file.filename().string();
  }
  std::string fd_name(int fd) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = fds_.find(fd);
    return it == fds_.end() ? "?" : it->second;
  }
  int note(const std::string& name, const std::function<int()>& call) {
    const bool was = inner_->tripped();
    const int err = call();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!was && inner_->tripped()) {
      cut_at_ = name;
    } else if (!was) {
      before_cut_.insert(name);
    }
    return err;
  }

  std::shared_ptr<FaultFs> inner_;
  mutable std::mutex mutex_;
  std::map<int, std::string> fds_;
  std::set<std::string> before_cut_;
  std::string cut_at_;
};

// An address record as compared here: every field but COMMON (renumbered by a pack).
using Entry = std::map<std::string, std::string>;

Entry entry_of(RecordStore& db) {
  Entry e;
  for (const FieldInfo& f : db.fields()) {
    if (f.name != "COMMON") e[f.name] = db.field(f.name);
  }
  return e;
}

std::vector<Entry> entries_in(const fs::path& dir) {
  RecordStore db(dir);
  db.open_table(kAddressTable);
  std::vector<Entry> out;
  for (std::uint32_t r = 1; r <= db.reccount(); ++r) {
    db.go_to(r);
    out.push_back(entry_of(db));
  }
  return out;
}

// How far a run got: the steps of its script finished when the cut came, in the order the
// script reaches them, and the record its form or card showed.
struct Progress {
  int done = 0;
  std::uint32_t recno = 0;
  RecordStore* db = nullptr;
};

// One change as a person makes it, from the title screen to Quit, and the books a cut may
// leave behind once the next start has recovered.
struct Scenario {
  const char* what;
  std::function<void(testing::Term&, Progress&, const std::vector<Entry>& before)> script;
  // `reached` says whether a call of that name came before the cut.
  std::function<std::vector<std::vector<Entry>>(
      const std::vector<Entry>& before, const Progress& p,
      const std::function<bool(const std::string&)>& reached)>
      outcomes;
  // The calls that must have been cut at least once: the points this change passes.
  std::vector<std::string> points;
  friend void PrintTo(const Scenario& c, std::ostream* os) { *os << c.what; }
};

// The sample book's entry that the edit and the deletion search for by its last name.
constexpr std::size_t kChosen = 2;

std::string padded_field(const Entry& e, const std::string& name, std::string_view text) {
  return testing::padded(std::string(text), e.at(name).size());
}

class CutOffChangeTest : public ::testing::TestWithParam<Scenario> {
 protected:
  // A small sample book, every file in line.
  void SetUp() override {
    const test::Outcome made =
        test::kdtool("sample " + pristine_.path().string() + " --n 6 --seed 7");
    ASSERT_EQ(made.status, 0) << made.err;
  }

  void restore() const {
    for (const auto& f : fs::directory_iterator(dir_.path())) fs::remove_all(f.path());
    for (const auto& f : fs::directory_iterator(pristine_.path())) {
      fs::copy(f.path(), dir_ / f.path().filename().string());
    }
  }

  testing::TempDir pristine_;
  testing::TempDir dir_;
};

FaultFs::Fault power_cut() {
  FaultFs::Fault f;
  f.after = FaultFs::After::kPowerCut;
  return f;
}

// Every look-up index finds, for the key of each record (entry), a record that carries
// that key; the link index finds the record by its number.
void expect_lookups_find_their_records(const fs::path& dir) {
  RecordStore db(dir);
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.select(Area::kB);
  db.open_table(kAddressTable);
  // Each index on the expression its file states (the company index may be on
  // "UPPER(COMPANY)" after an edit reached through a name).
  for (std::string_view file : {kLastNameIndex, kFirstNameIndex, kCompanyIndex}) {
    db.set_indexes({std::string(file)});
    const auto expr = db.compile(db.index_expression());
    for (std::uint32_t r = 1; r <= db.reccount(); ++r) {
      db.close_indexes();
      db.go_to(r);
      const std::string key = db.evaluate(*expr);
      db.set_indexes({std::string(file)});
      db.seek(key);
      ASSERT_TRUE(db.found()) << file << ": record " << r;
      EXPECT_EQ(db.evaluate(*expr), key) << file << ": record " << r;
    }
  }
  db.set_indexes({std::string(kLinkIndex)});
  for (std::uint32_t r = 1; r <= db.reccount(); ++r) {
    db.seek(static_cast<double>(r));
    EXPECT_EQ(db.recno(), r) << kLinkIndex;
  }
  db.close_indexes();
  db.select(Area::kA);
  db.set_indexes({std::string(kKeywordIndex)});
  const auto kexpr = db.compile(kKeywordKey);
  for (std::uint32_t k = 1; k <= db.reccount(); ++k) {
    db.close_indexes();
    db.go_to(k);
    const std::string key = db.evaluate(*kexpr);
    const std::string keyword = db.field("KEYWORD");
    db.set_indexes({std::string(kKeywordIndex)});
    db.seek(key);
    ASSERT_TRUE(db.found()) << kKeywordIndex << ": entry " << k;
    const double common = db.number("COMMON");
    db.select(Area::kB);
    db.go_to(static_cast<std::uint32_t>(common));
    bool has = false;
    for (const char* f : {"KEY1", "KEY2", "KEY3", "KEY4", "KEY5", "KEY6"}) {
      has = has || db.field(f) == keyword;
    }
    EXPECT_TRUE(has) << kKeywordIndex << ": entry " << k << " leads to record " << common;
    db.select(Area::kA);
  }
}

TEST_P(CutOffChangeTest, TheNextStartPutsTheBookBackInLineAndLosesNothingLeft) {
  const Scenario& sc = GetParam();
  restore();
  const std::vector<Entry> before = entries_in(dir_.path());
  std::set<std::string> cut_points;
  int runs = 0;
  testing::for_each_fault_point(
      power_cut(),
      [&](const std::shared_ptr<FaultFs>& faults) {
        restore();
        auto files = std::make_shared<NamingFs>(faults);
        Progress progress;
        bool cut = false;
        {
          RecordStore db(dir_.path(), files);
          progress.db = &db;
          testing::Term term;
          term.time().set_local({{1994, 12, 10}, 14, 30, 5, 0});
          Session s(term.terminal(), db);
          term.keys({'x'});
          sc.script(term, progress, before);
          try {
            KARDOLIN(s);
          } catch (const StoreError&) {
            cut = true;
          }
        }
        ++runs;
        SCOPED_TRACE(std::string("cut at \"") + files->cut_at() + "\" after step " +
                     std::to_string(progress.done));
        if (faults->tripped()) cut_points.insert(files->cut_at());
        ASSERT_EQ(cut, faults->tripped());

        // The next start: the notice shows while the mark is still there.
        const bool marked = fs::symlink_status(dir_ / std::string(kChangeMarkFile)).type() !=
                            fs::file_type::not_found;
        bool saw_notice = false;
        {
          auto watched = std::make_shared<FaultFs>();
          RecordStore db(dir_.path(), watched);
          testing::Term term;
          Session s(term.terminal(), db);
          watched->watch(FaultFs::Call::kRemove,
                         [&] { saw_notice = saw_notice || term.row(11, 23, 50) == kNotice; });
          term.keys({'x', '6'});
          ASSERT_TRUE(term.completes([&] { KARDOLIN(s); }));
        }
        EXPECT_EQ(saw_notice, marked);
        EXPECT_FALSE(fs::exists(dir_ / std::string(kChangeMarkFile)));
        EXPECT_TRUE(find_store_temporaries(dir_.path()).empty());
        {
          RecordStore db(dir_.path());
          const FolderCheck check = check_folder(db);
          for (const std::string& p : check.problems) ADD_FAILURE() << p;
        }
        const std::vector<Entry> after = entries_in(dir_.path());
        const auto allowed = sc.outcomes(
            before, progress, [&](const std::string& name) { return files->reached(name); });
        bool matches = false;
        for (const std::vector<Entry>& book : allowed) matches = matches || book == after;
        EXPECT_TRUE(matches) << after.size() << " entries, none of the " << allowed.size()
                             << " books the cut may leave";
        expect_lookups_find_their_records(dir_.path());
      },
      [](const testing::FaultRun&) {});
  EXPECT_GT(runs, 10);
  for (const std::string& p : sc.points) EXPECT_EQ(cut_points.count(p), 1u) << "never cut: " << p;
}

void search_chosen_entry(testing::Term& t, Progress& p, const std::vector<Entry>& before) {
  t.type(testing::upper(testing::trimmed(before[kChosen].at("LASTNAME")))).keys({key::kEnter});
  t.check([&p] {
    p.recno = p.db->recno();
    p.done = 1;
  });
}

// Steps: 1 the form is open; 2 COMPANY stored; 3 LASTNAME stored; 4 the rebuild is over.
Scenario edit_scenario() {
  Scenario sc;
  sc.what = "an edit of two fields";
  sc.script = [](testing::Term& t, Progress& p, const std::vector<Entry>& before) {
    t.keys({'2', '1'});
    search_chosen_entry(t, p, before);
    t.keys({key::kCtrlY}).type("Acme Recovery").keys({key::kEnter});
    t.check([&p] { p.done = 2; });
    t.keys({key::kEnter, key::kCtrlY}).type("Zyx").keys({key::kEnter});
    t.check([&p] { p.done = 3; });
    t.keys({key::kEsc});
    t.check([&p] { p.done = 4; });
    t.keys({'5', '6'});
  };
  sc.outcomes = [](const std::vector<Entry>& before, const Progress& p,
                   const std::function<bool(const std::string&)>&) {
    std::vector<std::vector<Entry>> stages(3, before);
    if (p.recno == 0) return std::vector<std::vector<Entry>>{before};
    const std::size_t at = p.recno - 1;
    stages[1][at]["COMPANY"] = padded_field(before[at], "COMPANY", "Acme Recovery");
    stages[2][at] = stages[1][at];
    stages[2][at]["LASTNAME"] = padded_field(before[at], "LASTNAME", "Zyx");
    // The fields stored before the cut, and perhaps the one being stored at it.
    const auto stored = static_cast<std::size_t>(std::clamp(p.done - 1, 0, 2));
    std::vector<std::vector<Entry>> out = {stages[stored]};
    if (stored < 2) out.push_back(stages[stored + 1]);
    return out;
  };
  sc.points = {"create KD_CHNG.MRK",  "sync folder",         "write KD_DATA.DAT",
               "sync KD_DATA.DAT",    "rename KD_FNAME.NTX", "rename KD_LNAME.NTX",
               "rename KD_CNAME.NTX", "rename KD_COMM.NTX",  "rename KD_KEY.DAT",
               "write KD_KEY.DAT",    "rename KD_KEY.NTX",   "remove KD_CHNG.MRK"};
  return sc;
}

// The new entry with the first `typed` of its three fields filled in; none: no entry.
std::vector<Entry> with_new_entry(const std::vector<Entry>& before, int typed) {
  std::vector<Entry> out = before;
  if (typed == 0) return out;
  Entry e = before.front();
  for (auto& [name, value] : e) value = std::string(value.size(), ' ');
  e["UPDATED"] = "19941210";
  const char* names[] = {"COMPANY", "FIRSTNAME", "LASTNAME"};
  const char* texts[] = {"New Co", "Ann", "Newby"};
  for (int i = 0; i < typed; ++i) e[names[i]] = padded_field(e, names[i], texts[i]);
  out.push_back(e);
  return out;
}

// Steps: 1 the form is open on the new record; 2 to 4 its three fields stored; 5 the
// question answered and its sequence over.
Scenario add_scenario(bool keep) {
  Scenario sc;
  sc.what = keep ? "a new name kept" : "a new name discarded";
  sc.script = [keep](testing::Term& t, Progress& p, const std::vector<Entry>&) {
    t.keys({'3'});
    t.check([&p] { p.done = 1; });
    int step = 2;
    for (const char* text : {"New Co", "Ann", "Newby"}) {
      t.type(text).keys({key::kEnter});
      t.check([&p, step] { p.done = step; });
      ++step;
    }
    t.keys({key::kEsc, keep ? key::kEnter : 'N'});
    t.check([&p] { p.done = 5; });
    t.keys({'6'});
  };
  sc.outcomes = [keep](const std::vector<Entry>& before, const Progress& p,
                       const std::function<bool(const std::string&)>& reached) {
    if (!keep && p.done >= 4) {
      // Marked deleted on disk before the discard's pack begins.
      if (reached("create KD_DATA.DAT")) return std::vector<std::vector<Entry>>{before};
      return std::vector<std::vector<Entry>>{before, with_new_entry(before, 3)};
    }
    const int stored = std::clamp(p.done - 1, 0, 3);
    std::vector<std::vector<Entry>> out = {with_new_entry(before, stored)};
    if (stored < 3) out.push_back(with_new_entry(before, stored + 1));
    return out;
  };
  if (keep) {
    sc.points = {"create KD_CHNG.MRK",  "write KD_CHNG.MRK",   "write KD_DATA.DAT",
                 "sync KD_DATA.DAT",    "rename KD_KEY.NTX",   "rename KD_COMM.NTX",
                 "rename KD_FNAME.NTX", "rename KD_LNAME.NTX", "rename KD_CNAME.NTX",
                 "remove KD_CHNG.MRK"};
  } else {
    sc.points = {"write KD_DATA.DAT", "create KD_DATA.DAT", "rename KD_DATA.DAT",
                 "remove KD_CHNG.MRK"};
  }
  return sc;
}

// Steps: 1 the card shows the chosen entry; 2 the deletion's rebuild is over.
Scenario delete_scenario() {
  Scenario sc;
  sc.what = "a deletion";
  sc.script = [](testing::Term& t, Progress& p, const std::vector<Entry>& before) {
    t.keys({'4', '1'});
    search_chosen_entry(t, p, before);
    t.keys({key::kEsc, 'Y'});
    t.check([&p] { p.done = 2; });
    t.keys({'5', '6'});
  };
  sc.outcomes = [](const std::vector<Entry>& before, const Progress& p,
                   const std::function<bool(const std::string&)>& reached) {
    if (p.recno == 0) return std::vector<std::vector<Entry>>{before};
    std::vector<Entry> without = before;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(p.recno - 1));
    if (reached("create KD_DATA.DAT")) return std::vector<std::vector<Entry>>{without};
    return std::vector<std::vector<Entry>>{before, without};
  };
  sc.points = {"create KD_CHNG.MRK",  "write KD_DATA.DAT",   "create KD_DATA.DAT",
               "rename KD_DATA.DAT",  "rename KD_FNAME.NTX", "rename KD_LNAME.NTX",
               "rename KD_CNAME.NTX", "rename KD_COMM.NTX",  "rename KD_KEY.DAT",
               "write KD_KEY.DAT",    "rename KD_KEY.NTX",   "remove KD_CHNG.MRK"};
  return sc;
}

INSTANTIATE_TEST_SUITE_P(Changes, CutOffChangeTest,
                         ::testing::Values(edit_scenario(), add_scenario(true), add_scenario(false),
                                           delete_scenario()),
                         testing::NamedByWhat());

}  // namespace
}  // namespace kd
