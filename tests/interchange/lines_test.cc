// The lines of an imported file: every kind of line end, the byte order mark, and the
// edges of the blocks a file is read in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/interchange/lines.h"

namespace kd::interchange {
namespace {

// "text|ending" for each line.
std::vector<std::string> lines_of(Lines& in) {
  std::vector<std::string> out;
  for (std::string_view line; in.next(line);) {
    out.push_back(std::string(line) + "|" + std::string(in.ending()));
  }
  return out;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Lines, EndAtLfCrlfOrCrFromMemoryAndFromAFile) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {"|\n"}},
      {"a", {"a|"}},
      {"a\nb\r\nc\rd", {"a|\n", "b|\r\n", "c|\r", "d|"}},
      {"a\r\n\r\nb\r\n", {"a|\r\n", "|\r\n", "b|\r\n"}},
      {"\r\r\n\n", {"|\r", "|\r\n", "|\n"}},
      {"\xEF\xBB\xBFhead\nrow", {"head|\n", "row|"}},
      {"\xEF\xBB", {"\xEF\xBB|"}},
  };
  const testing::TempDir d;
  for (const Case& c : cases) {
    Lines memory{std::string_view(c.bytes)};
    EXPECT_EQ(lines_of(memory), c.lines) << c.bytes;
    write_file(d / "f", c.bytes);
    Lines file(d / "f");
    EXPECT_EQ(lines_of(file), c.lines) << c.bytes;
    EXPECT_EQ(file.number(), static_cast<int>(c.lines.size()));
  }
  EXPECT_THROW(Lines(d / "missing"), ReadError);
}

// A CRLF cut by the end of a block, a line longer than a block, and a UTF-8 sequence cut
// by the end of a block are read as if the file were whole.
TEST(Lines, BlockEdgesCutNothing) {
  constexpr std::size_t kBlock = Lines::kBlockBytes;
  const testing::TempDir d;
  for (std::size_t first : {kBlock - 2, kBlock - 1, kBlock}) {
    const std::string a(first, 'a');
    const std::string b(2 * kBlock + 5, 'b');
    write_file(d / "f", a + "\r\n" + b + "\r\n\xC3\xA9");
    Lines in(d / "f");
    std::string_view line;
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line.size(), first);
    EXPECT_EQ(in.ending(), "\r\n");
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line, b);
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line, "\xC3\xA9");
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.number(), 3);
  }
  // "é" in UTF-8 across the first block's end; then a lone Windows-1252 byte later on.
  const std::string text = "\xEF\xBB\xBF" + std::string(kBlock - 4, 'x') + "\xC3\xA9\n";
  write_file(d / "utf8", text);
  EXPECT_TRUE(Lines(d / "utf8").all_utf8());
  write_file(d / "cp1252", text + std::string(kBlock, 'y') + "caf\xE9\n");
  Lines in(d / "cp1252");
  EXPECT_FALSE(in.all_utf8());
  std::string buffer;
  EXPECT_EQ(in.decoded("caf\xE9", buffer), "caf\u00e9");
}

}  // namespace
}  // namespace kd::interchange
