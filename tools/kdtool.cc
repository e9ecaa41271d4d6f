// kdtool: the companion command for the people who keep a Kardolin address book.
//
//   kdtool sample DIR --n N [--seed S] [--force]
//   kdtool reindex DIR
//   kdtool check DIR
//
// Exit status: 0 done (check: the folder is in line), 1 a failure or, for check, a folder
// out of line, 2 a wrong command line. Messages go to standard error.
#include <charconv>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/folder_check.h"
#include "data/rebuild.h"
#include "data/sample_book.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "tools/kdtool_headless.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The largest book the default link number field (7 digits) can number.
constexpr std::uint64_t kMaxEntries = 9'999'999;

constexpr std::string_view kHelp =
    "Usage: kdtool COMMAND DIR [OPTIONS]\n"
    "Works on the Kardolin address book in folder DIR (KD_DATA.DAT, KD_KEY.DAT and the\n"
    "five .NTX index files).\n"
    "\n"
    "Commands:\n"
    "  sample DIR --n N [--seed S] [--force]\n"
    "      Writes a fictional address book of N entries (0 to 9999999) into DIR, made\n"
    "      from seed S (default 1; the same seed gives the same book), then builds its\n"
    "      keyword table and indexes. DIR is created if missing. A folder that already\n"
    "      holds an address book is refused unless --force is given (it is replaced).\n"
    "  reindex DIR\n"
    "      Runs the rebuild that follows a deletion: removes records marked deleted,\n"
    "      renumbers the link numbers, builds all five indexes and derives the keyword\n"
    "      table afresh (making KD_KEY.DAT if it is missing). Brings any folder back in\n"
    "      line.\n"
    "  check DIR\n"
    "      Verifies both tables and all five indexes against each other and lists what\n"
    "      is out of line. Changes nothing.\n"
    "  --help\n"
    "      Shows this text.\n"
    "\n"
    "A folder in use by a running Kardolin is refused.\n"
    "Exit status: 0 done (check: everything agrees); 1 a failure, or check found the\n"
    "folder out of line; 2 a wrong command line.\n";

int usage_error(std::string_view what) {
  std::cerr << "kdtool: " << what << "\nTry 'kdtool --help'.\n";
  return kUsage;
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Termination signals wait while files are being rewritten: a rebuild finishes before
// the program ends, and a signal that came meanwhile takes effect afterwards.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGHUP);
    sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t set_{};
  sigset_t old_{};
};

void throw_on_failure(kd::RecordStore& store) {
  store.set_failure_handler([](const kd::Status& st) { throw kd::StoreError{st}; });
}

// The state start-up leaves: the keyword table in A, the address table in B, no index,
// records marked deleted hidden, B current.
void open_book(kd::RecordStore& store) {
  store.set_hide_deleted(true);
  store.select(kd::Area::kA);
  store.open_table(kd::kKeywordTable);
  store.select(kd::Area::kB);
  store.open_table(kd::kAddressTable);
}

// Runs the after-delete rebuild on the folder; returns the number of records.
std::uint32_t reindex(const fs::path& dir) {
  kd::RecordStore store(dir);
  throw_on_failure(store);
  kd::HeadlessTerminal headless;
  kd::Session session(headless.term, store);
  // The keyword table is derived from the address table, so a missing one is made afresh.
  if (store.table_exists(kd::kAddressTable) && !store.table_exists(kd::kKeywordTable)) {
    store.select(kd::Area::kA);
    store.create_table(kd::kKeywordTable, kd::default_keyword_fields());
  }
  open_book(store);
  {
    const SignalsHeld held;
    kd::after_delete_rebuild(session);
    store.close_all();
  }
  store.select(kd::Area::kB);
  store.open_table(kd::kAddressTable);
  return store.reccount();
}

bool is_folder(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

int run_reindex(const fs::path& dir) {
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << dir.string() << ": no such folder\n";
    return kFailed;
  }
  const std::uint32_t records = reindex(dir);
  std::cout << dir.string() << ": " << records << " records, all five indexes and the keyword "
            << "table rebuilt\n";
  return kOk;
}

int run_check(const fs::path& dir) {
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << dir.string() << ": no such folder\n";
    return kFailed;
  }
  kd::RecordStore store(dir);
  throw_on_failure(store);
  const kd::FolderCheck result = kd::check_folder(store);
  if (result.ok()) {
    std::cout << dir.string() << ": both tables and all five indexes agree (" << result.records
              << " records, " << result.keyword_entries << " keyword entries)\n";
    return kOk;
  }
  for (const std::string& p : result.problems) std::cerr << "kdtool: " << p << '\n';
  std::cerr << "kdtool: " << dir.string() << " is out of line; 'kdtool reindex " << dir.string()
            << "' rebuilds it\n";
  return kFailed;
}

int run_sample(const fs::path& dir, std::uint64_t entries, std::uint64_t seed, bool force) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << dir.string() << ": cannot create the folder"
              << (ec ? ": " + ec.message() : std::string()) << '\n';
    return kFailed;
  }
  if (!force) {
    const kd::RecordStore probe(dir);
    if (probe.table_exists(kd::kAddressTable) || probe.table_exists(kd::kKeywordTable)) {
      std::cerr << "kdtool: " << dir.string()
                << " already holds an address book; give --force to replace it\n";
      return kFailed;
    }
  }
  kd::write_sample_book(dir, static_cast<std::uint32_t>(entries), seed);
  const std::uint32_t records = reindex(dir);
  std::cout << dir.string() << ": sample address book of " << records << " entries written\n";
  return kOk;
}

int run(const std::vector<std::string_view>& args) {
  if (args.empty()) return usage_error("no command given");
  const std::string_view command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return kOk;
  }
  if (command != "sample" && command != "reindex" && command != "check") {
    return usage_error("unknown command '" + std::string(command) + "'");
  }
  std::optional<fs::path> dir;
  std::optional<std::uint64_t> entries;
  std::uint64_t seed = 1;
  bool force = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return kOk;
    }
    const bool sample = command == "sample";
    if (sample && (a == "--n" || a == "--seed")) {
      if (i + 1 == args.size()) return usage_error(std::string(a) + " needs a number");
      const auto value = parse_count(args[++i]);
      if (!value) {
        return usage_error(std::string(a) + " needs a whole number, not '" + std::string(args[i]) +
                           "'");
      }
      if (a == "--n") {
        entries = *value;
      } else {
        seed = *value;
      }
      continue;
    }
    if (sample && a == "--force") {
      force = true;
      continue;
    }
    if (a.starts_with("-") && a.size() > 1) {
      return usage_error("unknown option '" + std::string(a) + "' for " + std::string(command));
    }
    if (dir) return usage_error("more than one folder given");
    dir = fs::path(a);
  }
  if (!dir) return usage_error(std::string(command) + " needs a folder");
  if (command == "reindex") return run_reindex(*dir);
  if (command == "check") return run_check(*dir);
  if (!entries) return usage_error("sample needs --n N");
  if (*entries > kMaxEntries) {
    return usage_error("--n must be at most " + std::to_string(kMaxEntries));
  }
  return run_sample(*dir, *entries, seed, force);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const kd::StoreError& e) {
    if (e.status.kind == kd::FailKind::kInUse) {
      std::cerr << "kdtool: the folder is in use by a running Kardolin (its tables are "
                   "locked); quit Kardolin first\n";
    }
    std::cerr << "kdtool: " << e.status.message() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "kdtool: " << e.what() << '\n';
  }
  return kFailed;
}
