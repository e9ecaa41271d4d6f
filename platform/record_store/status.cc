#include "platform/record_store/status.h"

#include <cerrno>
#include <string>

namespace kd {

Status failure(FailKind kind, std::string_view operation, std::string_view file,
               std::string_view detail) {
  Status s;
  s.kind = kind;
  s.operation = std::string(operation);
  s.file = std::string(file);
  s.detail = std::string(detail);
  return s;
}

Status with_file(Status s, std::string_view file) {
  if (s.file.empty()) s.file = std::string(file);
  return s;
}

Status sys_failure(FailKind fallback, std::string_view operation, std::string_view file, int err,
                   std::string_view detail) {
  const bool full = err == ENOSPC || err == EDQUOT;
  // The store opens no file for writing through a symbolic link, nor writes one in a
  // link's place (file_system.h): ELOOP always means that.
  const std::string_view why = detail.empty() && err == ELOOP ? "is a symbolic link" : detail;
  Status s = failure(full ? FailKind::kDiskFull : fallback, operation, file, why);
  s.sys_errno = err;
  return s;
}

const char* kind_name(FailKind kind) {
  switch (kind) {
    case FailKind::kNone:
      return "no failure";
    case FailKind::kOpen:
      return "cannot open";
    case FailKind::kCreate:
      return "cannot create";
    case FailKind::kInUse:
      return "in use";
    case FailKind::kDiskFull:
      return "disk full";
    case FailKind::kRead:
      return "read error";
    case FailKind::kWrite:
      return "write error";
    case FailKind::kCorrupt:
      return "corrupt";
    case FailKind::kExpression:
      return "bad expression";
    case FailKind::kNoField:
      return "no such field";
    case FailKind::kNoTable:
      return "not open";
  }
  return "failure";
}

bool Status::retryable() const {
  switch (kind) {
    case FailKind::kOpen:
    case FailKind::kCreate:
    case FailKind::kInUse:
    case FailKind::kDiskFull:
      return true;
    default:
      return false;
  }
}

namespace {

// "<operation>: <kind> <file> errno <n>": the facts every line keeps.
std::string facts_of(const Status& s) {
  std::string line = s.operation.empty() ? std::string("store") : s.operation;
  line += ": ";
  line += kind_name(s.kind);
  if (!s.file.empty()) {
    line += ' ';
    line += s.file;
  }
  if (s.sys_errno != 0) {
    line += " errno ";
    line += std::to_string(s.sys_errno);
  }
  return line;
}

constexpr std::string_view kCut = "...";

}  // namespace

std::string Status::message() const {
  std::string line = facts_of(*this);
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  return line;
}

std::string Status::screen_line(std::size_t room) const {
  std::string line = facts_of(*this);
  if (line.size() > room) {
    // Only a long file name makes the facts too long: its end is the part that tells.
    const std::size_t over = line.size() - room + kCut.size();
    const std::size_t at = line.find(file);
    if (!file.empty() && at != std::string::npos && file.size() > over) {
      line.replace(at, over, kCut);
    }
    if (line.size() > room) line.resize(room);
  } else if (!detail.empty()) {
    const std::size_t left = room - line.size();
    if (detail.size() + 2 <= left) {
      line += ": ";
      line += detail;
    } else {
      // The longest run of whole words that fits with the cut mark after it.
      std::size_t end = 0;
      for (std::size_t i = 1; i <= detail.size(); ++i) {
        const bool word_ends = i == detail.size() || detail[i] == ' ';
        if (word_ends && detail[i - 1] != ' ' && i + 2 + kCut.size() <= left) end = i;
      }
      if (end > 0) {
        line += ": ";
        line.append(detail, 0, end);
        line += kCut;
      }
    }
  }
  for (char& c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';  // a file name is data: no control byte reaches the screen
  }
  return line;
}

}  // namespace kd
