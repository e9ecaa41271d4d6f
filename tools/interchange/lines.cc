#include "tools/interchange/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

FileHandle open_file(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) throw ReadError("cannot read the file");
  return file;
}

// Reads up to `n` bytes; 0 at the end of the file.
std::size_t read_some(int fd, char* to, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadError("cannot read the file");
  }
}

// The length of the UTF-8 sequence a lead byte begins (1 for any other byte).
std::size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

Lines::Lines(std::string_view bytes) : whole_(bytes), text_(bytes), at_end_(true) {}

Lines::Lines(const std::filesystem::path& file) : path_(file), file_(open_file(file)) {}

bool Lines::fill() {
  if (at_end_) return false;
  // What is left moves to the front; a line longer than a block makes the block grow.
  const std::size_t rest = text_.size();
  if (rest > 0 && text_.data() != block_.data()) std::memmove(block_.data(), text_.data(), rest);
  if (block_.size() < rest + kBlockBytes) block_.resize(rest + kBlockBytes);
  const std::size_t got = read_some(file_.get(), block_.data() + rest, block_.size() - rest);
  if (got == 0) at_end_ = true;
  text_ = std::string_view(block_.data(), rest + got);
  return got > 0;
}

bool Lines::next(std::string_view& line) {
  if (!started_) {
    started_ = true;
    while (text_.size() < kByteOrderMark.size() && fill()) {
    }
    if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  }
  std::size_t scanned = 0;
  for (;;) {
    const auto end = std::find_if(text_.begin() + static_cast<std::ptrdiff_t>(scanned), text_.end(),
                                  [](char c) { return c == '\n' || c == '\r'; });
    const auto at = static_cast<std::size_t>(end - text_.begin());
    // A CR at the end of what is read may be the first half of a CRLF.
    const bool whole = end != text_.end() && (*end == '\n' || at + 1 < text_.size() || at_end_);
    if (!whole) {
      scanned = at;
      if (fill()) continue;
      if (end == text_.end() && text_.empty()) return false;
      if (end == text_.end()) {
        line = text_;
        ending_ = {};
        text_.remove_prefix(text_.size());
        ++number_;
        return true;
      }
      continue;  // the file ended after a CR: the line is whole now
    }
    const std::size_t ending =
        *end == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n' ? 2 : 1;
    line = text_.substr(0, at);
    ending_ = text_.substr(at, ending);
    text_.remove_prefix(at + ending);
    ++number_;
    return true;
  }
}

bool Lines::all_utf8() {
  if (utf8_) return *utf8_;
  if (!file_.is_open()) {
    std::string_view text = whole_;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    utf8_ = is_utf8(text);
    return *utf8_;
  }
  const FileHandle again = open_file(path_);
  std::string data;
  std::size_t kept = 0;  // bytes of a sequence cut by the end of the last block
  bool first = true;
  utf8_ = true;
  for (;;) {
    data.resize(kept + kBlockBytes);
    const std::size_t got = read_some(again.get(), data.data() + kept, kBlockBytes);
    data.resize(kept + got);
    std::string_view text = data;
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first = false;
    std::size_t cut = text.size();
    if (got > 0) {
      // Up to three bytes back, a lead byte whose sequence the block cuts waits for the
      // next block.
      for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        if (sequence_length(b) > back) cut = text.size() - back;
        break;
      }
    }
    if (!is_utf8(text.substr(0, cut))) {
      utf8_ = false;
      break;
    }
    kept = text.size() - cut;
    std::memmove(data.data(), text.data() + cut, kept);
    if (got == 0) break;
  }
  return *utf8_;
}

std::string_view Lines::decoded(std::string_view line, std::string& buffer) {
  if (all_utf8()) return line;
  buffer = to_utf8(line, "windows-1252").value_or(std::string(line));
  return buffer;
}

}  // namespace kd::interchange
