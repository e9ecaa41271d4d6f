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
  Status s = failure(full ? FailKind::kDiskFull : fallback, operation, file, detail);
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

// "<operation>: <kind> <file> errno <n>: <detail>", at most 64 characters so that the
// program's "Retry? (Y/N)" still fits at column 65 of the top row. The detail comes last
// because it is the part that may be cut.
std::string Status::message() const {
  constexpr std::size_t kMaxLength = 64;
  std::string line = operation.empty() ? std::string("store") : operation;
  line += ": ";
  line += kind_name(kind);
  if (!file.empty()) {
    line += ' ';
    line += file;
  }
  if (sys_errno != 0) {
    line += " errno ";
    line += std::to_string(sys_errno);
  }
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  for (char& c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';  // a file name is data: no control byte reaches the screen
  }
  if (line.size() > kMaxLength) line.resize(kMaxLength);
  return line;
}

}  // namespace kd
