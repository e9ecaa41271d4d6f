// The manual pages of doc/: they render without a warning, and kdtool(1) has a section for
// exactly the commands that `kdtool --help` lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"
#include "testing/text.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

using Names = std::set<std::string>;

const std::filesystem::path kDocDir = std::filesystem::path(KD_SOURCE_DIR) / "doc";

std::size_t indent_of(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

std::string first_word(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find(' ', begin);
  return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

// The commands of a help text: the first word of each entry of its command list (the block
// under a heading such as "Commands:" or "Subcommands:"), options left out. Entries are the
// lines at the list's own indentation; deeper lines are their descriptions.
Names commands_in_help(const std::string& help) {
  Names names;
  std::istringstream in(help);
  std::string line;
  bool in_list = false;
  std::size_t entry_indent = 0;
  while (std::getline(in, line)) {
    if (!in_list) {
      const bool heading =
          indent_of(line) == 0 && line.ends_with(':') &&
          (line.find("ommands") != std::string::npos || line.find("OMMANDS") != std::string::npos);
      if (heading) {
        in_list = true;
        entry_indent = 0;
      }
      continue;
    }
    if (line.find_first_not_of(' ') == std::string::npos || indent_of(line) == 0) break;
    if (entry_indent == 0) entry_indent = indent_of(line);
    if (indent_of(line) != entry_indent) continue;
    const std::string word = first_word(line);
    if (!word.starts_with('-')) names.insert(word);
  }
  return names;
}

// The commands of a manual page: the headings of the .SS sections of its COMMANDS section,
// with quotes and font changes taken out.
Names commands_in_page(const std::string& page) {
  Names names;
  std::istringstream in(page);
  std::string line;
  bool in_commands = false;
  while (std::getline(in, line)) {
    if (line.starts_with(".SH")) {
      in_commands = line.find("COMMANDS") != std::string::npos;
      continue;
    }
    if (!in_commands || !line.starts_with(".SS")) continue;
    std::string heading;
    for (std::size_t i = 3; i < line.size(); ++i) {
      if (line[i] == '"') continue;
      if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
        i += 2;  // \fB, \fI, \fR
        continue;
      }
      heading += line[i];
    }
    names.insert(first_word(heading));
  }
  return names;
}

std::string listed(const Names& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

TEST(ManualPages, KdtoolPageHasASectionForEveryCommandOfTheHelpAndNoOther) {
  const test::Outcome help = test::kdtool("--help");
  ASSERT_EQ(help.status, 0) << help.err;
  const Names in_help = commands_in_help(help.out);
  const Names in_page = commands_in_page(testing::file_bytes(kDocDir / "kdtool.1"));
  ASSERT_FALSE(in_help.empty()) << "no command list found in:\n" << help.out;
  EXPECT_EQ(listed(in_page), listed(in_help));
}

// The command list is read from the help's layout, not from today's wording: the same
// reading must work on the layout of a subcommand-style parser.
TEST(ManualPages, CommandListIsReadFromEitherHelpLayout) {
  EXPECT_EQ(listed(commands_in_help("Usage: kdtool COMMAND DIR [OPTIONS]\n"
                                    "Works on a book.\n"
                                    "\n"
                                    "Commands:\n"
                                    "  sample DIR --n N [--seed S]\n"
                                    "      Writes a book.\n"
                                    "  reindex DIR\n"
                                    "      Rebuilds it.\n"
                                    "  --help\n"
                                    "      Shows this text.\n"
                                    "\n"
                                    "Exit status: 0 done.\n")),
            "reindex sample");
  EXPECT_EQ(listed(commands_in_help("Keeps a book in line.\n"
                                    "Usage: kdtool [OPTIONS] SUBCOMMAND\n"
                                    "\n"
                                    "Options:\n"
                                    "  -h,--help                   Print this help message\n"
                                    "\n"
                                    "Subcommands:\n"
                                    "  sample                      Writes a book.\n"
                                    "  find                        Searches it,\n"
                                    "                              any field.\n"
                                    "  check                       Verifies it.\n")),
            "check find sample");
}

TEST(ManualPages, BothPagesRenderWithoutAWarning) {
  for (const char* page : {"kardolin.1", "kdtool.1"}) {
    const testing::TempDir capture;
    const std::filesystem::path err = capture / "err";
    const std::string cmd = "groff -ww -man -z " + (kDocDir / page).string() + " 2>" + err.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << page;
    EXPECT_EQ(testing::file_bytes(err), "") << page;
  }
}

}  // namespace
}  // namespace kd
