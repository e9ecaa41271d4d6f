#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/record_store/file_io.h"

// The lines of a file being imported, read front to back in blocks, so that a reader
// holds a block and the entry it is on, never the whole file; or the lines of bytes
// already in memory. A UTF-8 byte order mark at the start is passed over. A line ends at
// LF, CRLF or CR; a line end at the very end starts no further line.
namespace kd::interchange {

// A file that could not be read to its end.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Lines {
 public:
  // A file is read in blocks of this many bytes (a longer line makes a longer block).
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

  // The lines of `bytes`, which must outlive this.
  explicit Lines(std::string_view bytes);
  // The lines of a file; a file that cannot be opened throws ReadError.
  explicit Lines(const std::filesystem::path& file);
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  // The next line, without its end, valid until the next call; false after the last.
  bool next(std::string_view& line);
  // The number of the line last given, 1 for the first.
  int number() const { return number_; }
  // The end of the line last given: "\n", "\r\n", "\r", or "" for a last line without.
  std::string_view ending() const { return ending_; }

  // Whether the whole text (after the byte order mark) is UTF-8: a file is read through
  // once more for it, the first time it is asked.
  bool all_utf8();

  // A line of the text as UTF-8, for the formats whose text is decoded as a whole: as it
  // is when the text is all UTF-8, else read as Windows-1252.
  std::string_view decoded(std::string_view line, std::string& buffer);

 private:
  // Reads more of the file behind what is left of the block; false at its end.
  bool fill();

  std::filesystem::path path_;
  FileHandle file_;
  std::string block_;
  std::string_view whole_;  // the bytes, for lines from memory
  std::string_view text_;   // what is left to split: of the bytes, or of block_
  bool at_end_ = false;     // nothing more to read
  bool started_ = false;
  int number_ = 0;
  std::string_view ending_;
  std::optional<bool> utf8_;
};

}  // namespace kd::interchange
