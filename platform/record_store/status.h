#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What went wrong in the record store: the kind, the operation, the file and the
// operating system's error number. Inside the store every call that can fail returns one.
namespace kd {

enum class FailKind {
  kNone,
  kOpen,        // a file could not be opened (missing, permissions, ...)
  kCreate,      // a file could not be created
  kInUse,       // another program holds the tables of this folder
  kDiskFull,    // a write failed for lack of space
  kRead,        // a read failed
  kWrite,       // a write failed for another reason
  kCorrupt,     // the bytes of a file are not a valid table or index
  kExpression,  // a key expression that the store cannot compile or evaluate
  kNoField,     // a field name the table does not have
  kNoTable,     // an operation that needs an open table on an area without one
};

struct [[nodiscard]] Status {
  FailKind kind = FailKind::kNone;
  std::string operation;  // "open table", "build index", "pack", ...
  std::string file;       // the file's name as the program gave it
  int sys_errno = 0;      // 0 when the failure is not the operating system's
  std::string detail;     // what was wrong, for kCorrupt and kExpression

  bool ok() const { return kind == FailKind::kNone; }
  static Status Ok() { return {}; }
  // The kinds that can be tried again after the user has done something: the file
  // opens, space is freed, the other program ends.
  bool retryable() const;
  // The whole line, "<operation>: <kind> <file> errno <n>: <detail>", its bytes as they
  // are: a file name or a detail may hold any byte, so whoever prints it escapes it.
  std::string message() const;
  // The line within `room` columns, for the top screen row: the operation, the kind, the
  // file and the error number whole; the detail cut back to the end of a word, with
  // "..." where it was cut, or left out when not one word of it fits. Never cut inside a
  // word. Control bytes become blanks.
  std::string screen_line(std::size_t room) const;
};

const char* kind_name(FailKind kind);

Status failure(FailKind kind, std::string_view operation, std::string_view file,
               std::string_view detail = {});
// `s`, naming `file` when it names none.
Status with_file(Status s, std::string_view file);
// A failure of the operating system with error number `err`: the store's one mapping of
// error numbers to kinds. ENOSPC and EDQUOT are kDiskFull; every other number is
// `fallback`, the kind the failing step stands for (kOpen, kCreate, kRead, kWrite).
// ELOOP, without a detail of the caller's, says "is a symbolic link".
Status sys_failure(FailKind fallback, std::string_view operation, std::string_view file, int err,
                   std::string_view detail = {});

}  // namespace kd
