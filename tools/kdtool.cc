// kdtool: the companion command for the people who keep a Kardolin address book.
//
//   kdtool sample DIR --n N [--seed S] [--force]
//   kdtool reindex DIR
//   kdtool check DIR
//   kdtool import DIR FILE... [--format F] [--dry-run] [--skip-duplicates]
//   kdtool export DIR [--format F] [--vcard-version V] [--output PATH]
//   kdtool find DIR WORDS... [--format json|vcard]
//
// Exit status: 0 done (check: the folder is in line; find: something matched), 1 a
// failure, a folder out of line or (find) nothing matched, 2 a wrong command line.
// Messages go to standard error; nothing read from a file reaches the terminal raw.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/folder_check.h"
#include "data/rebuild.h"
#include "data/recovery.h"
#include "data/sample_book.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/signals_held.h"
#include "tools/interchange/text.h"
#include "tools/kdtool_headless.h"

namespace {

namespace fs = std::filesystem;
using kd::interchange::shown_utf8;

// Exit statuses returned by run and main: kOk when the work is done, kFailed for a failure or for
// a negative answer from check or find, and kUsage, which only usage_error returns, for a command
// line that cannot run.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The largest book the default link number field (7 digits) can number.
constexpr std::uint64_t kMaxEntries = 9'999'999;

// Each help part starts with two spaces and the command's name, so full_help can indent it under
// "Commands:" and command_help can drop those two characters to put it after "Usage: kdtool ".
constexpr std::string_view kSampleHelp =
    "  sample DIR --n N [--seed S] [--force]\n"
    "      Writes a fictional address book of N entries (0 to 9999999) into DIR, made\n"
    "      from seed S (default 1; the same seed gives the same book), then builds its\n"
    "      keyword table and indexes. DIR is created if missing. A folder that already\n"
    "      holds an address book is refused unless --force is given (it is replaced).\n";
constexpr std::string_view kReindexHelp =
    "  reindex DIR\n"
    "      Runs the rebuild that follows a deletion: removes records marked deleted,\n"
    "      renumbers the link numbers, builds all five indexes and derives the keyword\n"
    "      table afresh (making KD_KEY.DAT if it is missing). Brings any folder back in\n"
    "      line, one whose change was cut off included (KD_CHNG.MRK and the temporary\n"
    "      files of a cut-off rebuild are removed).\n";
constexpr std::string_view kCheckHelp =
    "  check DIR\n"
    "      Verifies both tables and all five indexes against each other and lists what\n"
    "      is out of line: a table's header count, a table that cannot be written,\n"
    "      files that are symbolic links, a change that was cut off (KD_CHNG.MRK) and\n"
    "      temporary files left behind. Changes nothing (a read-only folder is read);\n"
    "      'kdtool reindex DIR' puts a folder right.\n";
constexpr std::string_view kImportHelp =
    "  import DIR FILE... [--format auto|vcard|csv|ldif|abook] [--dry-run]\n"
    "                     [--skip-duplicates]\n"
    "      Adds the contacts of each FILE to the book in DIR: vCard 2.1, 3.0 and 4.0;\n"
    "      CSV from Google Contacts, Outlook, Thunderbird or 'kdtool export'; LDIF as\n"
    "      Thunderbird writes it; abook's addressbook file. The format is told by the\n"
    "      file's name and first line unless --format names it. Each contact is fitted\n"
    "      to the book's fields as the new-name form stores an entry (text in code page\n"
    "      437, other characters transliterated; e-mail, web address, birthday and\n"
    "      further numbers on free note lines). A report lists every value that was\n"
    "      shortened, moved to a note, transliterated or left out, and, a line for each\n"
    "      group, the entries that look like duplicates (same name and company, or the\n"
    "      same telephone digits); --skip-duplicates leaves out the imported entries of\n"
    "      a group after its first. --dry-run prints the report and the entries as they\n"
    "      would be stored, and writes nothing. All or nothing: a file that cannot be\n"
    "      read leaves the book as it was. DIR and its tables are made when missing.\n";
constexpr std::string_view kExportHelp =
    "  export DIR [--format vcard|csv|ldif|abook|json|vdir] [--vcard-version 4.0|3.0]\n"
    "             [--output PATH]\n"
    "      Writes the whole book in company order, in UTF-8: vCard (4.0 unless\n"
    "      --vcard-version 3.0; each card's UID stays the same while its name and\n"
    "      company do), CSV that Google Contacts and Outlook import, LDIF that\n"
    "      Thunderbird imports, abook's addressbook file, JSON with every field, or\n"
    "      vdir: one .vcf file per entry in the folder PATH. The default format is\n"
    "      vcard. Without --output the export goes to standard output; a file or\n"
    "      folder is written beside PATH and put in its place when complete.\n";
constexpr std::string_view kFindHelp =
    "  find DIR WORDS... [--format json|vcard]\n"
    "      Lists the entries in which every word occurs in some field, without regard\n"
    "      to case or accents ('muller' finds 'Müller'); a number is also compared\n"
    "      with the telephone numbers by its digits. One aligned line per entry in\n"
    "      company order, or JSON or vCard 4.0 for scripts. Exit status 0 when it lists\n"
    "      something, 1 when nothing matches.\n";

// Joins a common head, the six command parts in the order of kCommands, and a tail that covers
// --help, the in-use refusal and the exit statuses.
std::string full_help() {
  std::string text =
      "Usage: kdtool COMMAND DIR [OPTIONS]\n"
      "Works on the Kardolin address book in folder DIR (KD_DATA.DAT, KD_KEY.DAT and the\n"
      "five .NTX index files).\n"
      "\n"
      "Commands:\n";
  for (std::string_view part :
       {kSampleHelp, kReindexHelp, kCheckHelp, kImportHelp, kExportHelp, kFindHelp}) {
    text += part;
  }
  text +=
      "  --help\n"
      "      Shows this text; 'kdtool COMMAND --help' shows one command's.\n"
      "\n"
      "A folder in use by a running Kardolin is refused.\n"
      "Exit status: 0 done (check: everything agrees; find: something matched); 1 a\n"
      "failure, check found the folder out of line, or find matched nothing; 2 a wrong\n"
      "command line.\n";
  return text;
}

// parts.at throws std::out_of_range for a name that is not in the map, so run passes only a name
// taken from kCommands. For example, "find" gives "Usage: kdtool find DIR WORDS... [--format
// json|vcard]", then that command's description and a pointer to the full help.
std::string command_help(std::string_view command) {
  static const std::map<std::string_view, std::string_view> parts = {
      {"sample", kSampleHelp}, {"reindex", kReindexHelp}, {"check", kCheckHelp},
      {"import", kImportHelp}, {"export", kExportHelp},   {"find", kFindHelp}};
  std::string text = "Usage: kdtool ";
  text += std::string(parts.at(command)).substr(2);
  text +=
      "\nSee 'kdtool --help' for every command; 'kdtool reindex DIR' rebuilds a folder's\n"
      "keyword table and indexes.\n";
  return text;
}

// The sentence goes through shown_utf8, like every message here, because it can quote text from
// the command line.
int usage_error(std::string_view what) {
  std::cerr << "kdtool: " << shown_utf8(what) << "\nTry 'kdtool --help'.\n";
  return kUsage;
}

// From here on, every failure the store reports is thrown as kd::StoreError, which main catches to
// print the status message and return kFailed.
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
  // The session needs a terminal. The headless one lets the rebuild draw its notices with no
  // screen, and it throws TerminalGone if anything waits for a key.
  kd::HeadlessTerminal headless;
  kd::Session session(headless.term, store);
  // The keyword table is derived from the address table, so a missing one is made afresh.
  if (store.table_exists(kd::kAddressTable) && !store.table_exists(kd::kKeywordTable)) {
    store.select(kd::Area::kA);
    store.create_table(kd::kKeywordTable, kd::default_keyword_fields());
  }
  // This call comes after the missing keyword table is created, because open_book opens both
  // tables.
  open_book(store);
  {
    // The held object lives only for the block, so it covers the recovery or rebuild and the
    // close_all, and is released at the closing brace.
    const kd::interchange::SignalsHeld held;
    // After a cut-off change, as a start of the program would: a new name into which
    // nothing was typed goes too.
    if (!kd::recover_cut_off_change(session)) kd::after_delete_rebuild(session);
    store.close_all();
  }
  // close_all has closed every table. Reopening the address table in B lets the returned count
  // come from the table the rebuild left.
  store.select(kd::Area::kB);
  store.open_table(kd::kAddressTable);
  return store.reccount();
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool is_folder(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

std::string shown_path(const fs::path& p) { return shown_utf8(p.string()); }

// A path that is not a folder is refused here, before reindex opens a store on it. On success the
// count reported is the one reindex read after the rebuild.
int run_reindex(const fs::path& dir) {
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << shown_path(dir) << ": no such folder\n";
    return kFailed;
  }
  const std::uint32_t records = reindex(dir);
  std::cout << shown_path(dir) << ": " << records << " records, all five indexes and the keyword "
            << "table rebuilt\n";
  return kOk;
}

int run_check(const fs::path& dir) {
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << shown_path(dir) << ": no such folder\n";
    return kFailed;
  }
  kd::RecordStore store(dir);
  throw_on_failure(store);
  store.set_reading_only(true);  // a check changes nothing, so a read-only folder is checked
  // check_folder does the verifying. This function only reports the result: the counts on standard
  // output when everything agrees, otherwise each problem on standard error.
  const kd::FolderCheck result = kd::check_folder(store);
  if (result.ok()) {
    std::cout << shown_path(dir) << ": both tables and all five indexes agree (" << result.records
              << " records, " << result.keyword_entries << " keyword entries)\n";
    return kOk;
  }
  // Each problem goes to standard error on its own line, followed by the reindex hint, and the
  // status is kFailed, so scripts can test a folder by the exit status alone.
  for (const std::string& p : result.problems) std::cerr << "kdtool: " << shown_utf8(p) << '\n';
  std::cerr << "kdtool: " << shown_path(dir) << " is out of line; 'kdtool reindex "
            << shown_path(dir) << "' rebuilds it\n";
  return kFailed;
}

int run_sample(const fs::path& dir, std::uint64_t entries, std::uint64_t seed, bool force) {
  std::error_code ec;
  // The error_code overload means a folder that already exists is no error. Any failure shows up
  // in the is_folder test below, with ec's message added when ec is set.
  fs::create_directories(dir, ec);
  if (!is_folder(dir)) {
    std::cerr << "kdtool: " << shown_path(dir) << ": cannot create the folder"
              << (ec ? ": " + ec.message() : std::string()) << '\n';
    return kFailed;
  }
  if (!force) {
    // This store is used only to ask whether either table exists. With --force the test is skipped
    // and write_sample_book writes over whatever is there.
    const kd::RecordStore probe(dir);
    if (probe.table_exists(kd::kAddressTable) || probe.table_exists(kd::kKeywordTable)) {
      std::cerr << "kdtool: " << shown_path(dir)
                << " already holds an address book; give --force to replace it\n";
      return kFailed;
    }
  }
  // run has already held entries to kMaxEntries (9999999), so the cast to 32 bits keeps the value.
  kd::write_sample_book(dir, static_cast<std::uint32_t>(entries), seed);
  // The written book is reindexed so that its keyword table and indexes are built. The count
  // printed comes from the rebuilt table.
  const std::uint32_t records = reindex(dir);
  std::cout << shown_path(dir) << ": sample address book of " << records << " entries written\n";
  return kOk;
}

kd::interchange::Format format_named(const std::string& name) {
  using kd::interchange::Format;
  static const std::map<std::string, Format> formats = {
      {"auto", Format::kAuto}, {"vcard", Format::kVcard}, {"csv", Format::kCsv},
      {"ldif", Format::kLdif}, {"abook", Format::kAbook}, {"json", Format::kJson},
      {"vdir", Format::kVdir}};
  // at throws std::out_of_range for an unlisted name. Callers pass only a value that one_of has
  // matched against a list made of these keys.
  return formats.at(name);
}

// A command line kdtool cannot run: what was wrong, as a sentence.
struct UsageError {
  std::string what;
};

// These are the names run accepts as the first argument. Their order matches the order of the help
// parts.
constexpr std::array<std::string_view, 6> kCommands = {"sample", "reindex", "check",
                                                       "import", "export",  "find"};

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// `value` when it is one of `allowed`.
const std::string& one_of(std::string_view option, const std::string& value,
                          const std::vector<std::string>& allowed) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    throw UsageError{std::string(option) + " takes " + listed(allowed) + ", not " +
                     in_quotes(value)};
  }
  return value;
}

// The whole number `text` writes, no more than `most`.
std::uint64_t whole_number(std::string_view option, const std::string& text, std::uint64_t most) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || stop != end || n > most) {
    throw UsageError{std::string(option) + " takes a whole number" +
                     (most == UINT64_MAX ? "" : " from 0 to " + std::to_string(most)) + ", not " +
                     in_quotes(text)};
  }
  return n;
}

// What a command's line held beyond its folder, options and their values: the first
// unknown option, else the first argument too many (only a command that takes its folder
// alone has one).
void refuse_extras(const CLI::App& command) {
  const std::vector<std::string> extras = command.remaining();
  for (const std::string& e : extras) {
    if (e.starts_with('-')) {
      throw UsageError{command.get_name() + " has no option " +
                       in_quotes(e.substr(0, e.find('=')))};
    }
  }
  if (!extras.empty()) {
    throw UsageError{command.get_name() + " takes one folder; " + in_quotes(extras.front()) +
                     " is one too many"};
  }
}

// The options of each command: those that take a value, and flags.
struct Options {
  std::vector<std::string_view> valued;
  std::vector<std::string_view> flags;
};
const Options& options_of(std::string_view command) {
  static const std::map<std::string_view, Options> options = {
      {"sample", {{"--n", "--seed"}, {"--force"}}},
      {"reindex", {}},
      {"check", {}},
      {"import", {{"--format"}, {"--dry-run", "--skip-duplicates"}}},
      {"export", {{"--format", "--vcard-version", "--output"}, {}}},
      {"find", {{"--format"}, {}}}};
  // args.front() reaches here only after run has matched it against kCommands, so at always finds
  // the command.
  return options.at(command);
}

// Each option of the command comes once, a value option with its value and a flag with
// none. Judged before the parser, which would take an option that follows a value option
// as its value.
void check_options(const std::vector<std::string_view>& args) {
  const Options& known = options_of(args.front());
  auto among = [](const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::vector<std::string_view> seen;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool valued = among(known.valued, name);
    if (!valued && !among(known.flags, name)) continue;
    if (among(seen, name)) throw UsageError{std::string(name) + " is given more than once"};
    seen.push_back(name);
    if (!valued && name.size() != arg.size()) {
      throw UsageError{std::string(name) + " takes no value"};
    }
    // A value option written alone needs a next argument that is not an option. Written with '=',
    // it needs at least one character after the '='.
    const bool no_value = name.size() == arg.size()
                              ? i + 1 == args.size() || args[i + 1].starts_with("--")
                              : name.size() + 1 == arg.size();  // "--output="
    if (valued && no_value) {
      throw UsageError{std::string(name) + " needs a value"};
    }
  }
}

// Turns a condition that does not hold into a UsageError carrying the given sentence.
void require(bool given, std::string_view what) {
  if (!given) throw UsageError{std::string(what)};
}

// Help is given for "--help" or "-h" anywhere, or for "help" as the only argument. A command name
// in first place gets that command's help, so "kdtool import --help" shows import's part, but
// "kdtool --help import" shows the full help.
int run(int argc, char** argv) {
  // Help is answered before anything else on the line is judged.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::string_view a : args) {
    if (a != "--help" && a != "-h" && !(a == "help" && args.size() == 1)) continue;
    for (std::string_view command : kCommands) {
      if (!args.empty() && args[0] == command) {
        std::cout << command_help(command);
        return kOk;
      }
    }
    std::cout << full_help();
    return kOk;
  }
  if (args.empty()) {
    throw UsageError{
        "no command given; the commands are sample, reindex, check, import, export "
        "and find"};
  }
  // The command is checked before the parser sees it, so a mistyped command or a leading option is
  // named in kdtool's own words.
  if (std::find(kCommands.begin(), kCommands.end(), args[0]) == kCommands.end()) {
    throw UsageError{(args[0].starts_with('-') ? "unknown option " : "unknown command ") +
                     in_quotes(args[0])};
  }

  // Every value is taken as text and judged below, so that each mistake is named in a
  // sentence of kdtool's own.
  CLI::App app{"The companion command for a Kardolin address book", "kdtool"};
  // Called with no name, this removes CLI11's own help flag, so --help never reaches the parser;
  // it was answered above.
  app.set_help_flag();
  app.require_subcommand(1);
  std::string dir;
  // Each subcommand binds its DIR to the same string. Since exactly one subcommand is parsed, dir
  // holds that command's folder. DIR is added first, so it takes the first positional argument,
  // and FILE or WORDS take the rest.
  auto command = [&](const char* name) {
    CLI::App* c = app.add_subcommand(name);
    c->allow_extras();
    c->add_option("DIR", dir);
    return c;
  };

  CLI::App* sample = command("sample");
  std::string entries;
  // Defaults are kept as text like every other value and are converted by whole_number after the
  // parse.
  std::string seed = "1";
  bool force = false;
  sample->add_option("--n", entries);
  sample->add_option("--seed", seed);
  sample->add_flag("--force", force);

  CLI::App* reindex_command = command("reindex");
  CLI::App* check = command("check");

  kd::interchange::ImportRequest import;
  std::string import_format = "auto";
  std::vector<std::string> files;
  CLI::App* import_command = command("import");
  import_command->add_option("FILE", files);
  import_command->add_option("--format", import_format);
  // The import flags are bound straight to the request's fields, so the parse itself sets dry_run
  // and skip_duplicates.
  import_command->add_flag("--dry-run", import.dry_run);
  import_command->add_flag("--skip-duplicates", import.skip_duplicates);

  std::string export_format = "vcard";
  std::string vcard_version = "4.0";
  std::string output;
  CLI::App* export_command = command("export");
  export_command->add_option("--format", export_format);
  export_command->add_option("--vcard-version", vcard_version);
  export_command->add_option("--output", output);

  std::vector<std::string> words;
  std::string find_format;
  CLI::App* find = command("find");
  find->add_option("WORDS", words);
  find->add_option("--format", find_format);

  // Runs on the raw arguments before the parse, because the parse would already have taken an
  // option that follows a value option as its value.
  check_options(args);
  try {
    // A CLI11 parse error becomes a UsageError with the parser's own message, and so leads to exit
    // status 2.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what()};
  }

  // require_subcommand(1) means that after a successful parse there is exactly one chosen
  // subcommand.
  CLI::App* const chosen = app.get_subcommands().front();
  const std::string name = chosen->get_name();
  // Extras are refused before the folder is required, so "check --bogus" names the unknown option
  // rather than the missing folder.
  refuse_extras(*chosen);
  require(!dir.empty(), name + " needs a folder");
  const fs::path folder(dir);
  if (sample->parsed()) {
    // --n has no default, so leaving it out is caught here with its own sentence instead of
    // whole_number's message about empty text.
    require(sample->count("--n") > 0, "sample needs --n, the number of entries");
    return run_sample(folder, whole_number("--n", entries, kMaxEntries),
                      whole_number("--seed", seed, UINT64_MAX), force);
  }
  if (reindex_command->parsed()) return run_reindex(folder);
  if (check->parsed()) return run_check(folder);
  if (import_command->parsed()) {
    require(!files.empty(), "import needs at least one file to read");
    import.folder = folder;
    for (const std::string& f : files) import.files.emplace_back(f);
    import.format =
        format_named(one_of("--format", import_format, {"auto", "vcard", "csv", "ldif", "abook"}));
    return kd::interchange::import_files(import, std::cout, std::cerr);
  }
  if (export_command->parsed()) {
    kd::interchange::ExportRequest request;
    request.folder = folder;
    request.format = format_named(
        one_of("--format", export_format, {"vcard", "csv", "ldif", "abook", "json", "vdir"}));
    // one_of lets through only "4.0" or "3.0", so anything other than "3.0" is 4.0.
    request.version = one_of("--vcard-version", vcard_version, {"4.0", "3.0"}) == "3.0"
                          ? kd::interchange::VcardVersion::k30
                          : kd::interchange::VcardVersion::k40;
    // request.output is set only for a non-empty value. Otherwise it keeps ExportRequest's
    // default, which the help gives as standard output.
    if (!output.empty()) request.output = fs::path(output);
    return kd::interchange::export_book(request, std::cout, std::cerr);
  }
  // This is reached only when find was the command parsed, because each earlier branch returns.
  require(!words.empty(), "find needs at least one word");
  kd::interchange::FindRequest request;
  request.folder = folder;
  request.words = words;
  // The format is set only when --format was given. Otherwise request.format keeps FindRequest's
  // default, the aligned lines the help describes.
  if (find->count("--format") > 0) {
    request.format = format_named(one_of("--format", find_format, {"json", "vcard"}));
  }
  return kd::interchange::find_entries(request, std::cout, std::cerr);
}

}  // namespace

// A UsageError gives status 2. A store error or any other std::exception is printed through
// shown_utf8 and gives kFailed.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    return usage_error(e.what);
  } catch (const kd::StoreError& e) {
    // A table locked by a running Kardolin gets a plain explanation first, followed by the store's
    // own message.
    if (e.status.kind == kd::FailKind::kInUse) {
      std::cerr << "kdtool: the folder is in use by a running Kardolin (its tables are "
                   "locked); quit Kardolin first\n";
    }
    std::cerr << "kdtool: " << shown_utf8(e.status.message()) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "kdtool: " << shown_utf8(e.what()) << '\n';
  }
  return kFailed;
}
