/*
 * Checks how a Status from sys_failure or failure renders and classifies itself. message() gives
 * the whole line, as "where: kind file" followed by the errno or ": detail". screen_line(room)
 * fits that line into a row of `room` bytes: the detail is cut back to a word's end and marked
 * with "...", a long file name keeps its tail, and control bytes become blanks. Write failures
 * with ENOSPC or EDQUOT turn into kDiskFull, and retryable() is set by the kind alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/record_store/file_io.h"
#include "platform/record_store/status.h"

namespace kd {
namespace {

TEST(StatusMessage, NamesWhereKindFileAndErrnoInOneShortLine) {
  // A system failure has no detail text, so the line ends at the errno number.
  Status s = sys_failure(FailKind::kOpen, "open table", "KD_DATA.DAT", ENOENT);
  EXPECT_EQ(s.message(), "open table: cannot open KD_DATA.DAT errno 2");
  s = failure(FailKind::kCorrupt, "set indexes", "KD_LNAME.NTX", "page outside the file");
  EXPECT_EQ(s.message(), "set indexes: corrupt KD_LNAME.NTX: page outside the file");
  // Only the presence of "no failure" is checked, not the whole text of an Ok status.
  EXPECT_EQ(Status::Ok().message().find("no failure") != std::string::npos, true);
}

// The top row's form: the facts whole, the detail cut back to a word's end.
TEST(StatusMessage, TheScreenLineKeepsTheFactsAndCutsTheDetailBetweenWords) {
  struct Case {
    const char* what;
    Status status;
    std::size_t room;
    std::string line;
  };
  Status with_errno = failure(FailKind::kCreate, "copy to text", "LONGNAME.TXT",
                              "the name is refused by the file system of the folder");
  // Setting sys_errno after failure() gives a line with both the errno and a detail. "copy to
  // text: cannot create LONGNAME.TXT errno 22" is 49 bytes, so in a room of 50 only the facts fit.
  // ": the..." brings it to 57, which fits in 58.
  with_errno.sys_errno = 22;
  const Status expression =
      failure(FailKind::kExpression, "set indexes", "KD_LNAME.NTX",
              "a number cannot be joined to a text at 8 in UPPER(LASTNAME)+COMMON");
  // 70 n's plus ".DAT" cannot fit in 64, so the expected line keeps "..." followed by the last 24
  // n's and ".DAT".
  const Status long_file =
      sys_failure(FailKind::kOpen, "open table", std::string(70, 'n') + ".DAT", EACCES);
  // At 64 the cut line is 63 bytes: 60 of facts and words plus "...". Adding " joined" would need
  // 70, so a room of 67 gives the same line.
  const std::vector<Case> cases = {
      {"fits whole", sys_failure(FailKind::kOpen, "open table", "KD_DATA.DAT", ENOENT), 64,
       "open table: cannot open KD_DATA.DAT errno 2"},
      {"a link", sys_failure(FailKind::kOpen, "open table", "KD_DATA.DAT", ELOOP), 64,
       "open table: cannot open KD_DATA.DAT errno 40: is a symbolic link"},
      {"detail cut after a word", expression, 64,
       "set indexes: bad expression KD_LNAME.NTX: a number cannot be..."},
      {"more room, more words", expression, 67,
       "set indexes: bad expression KD_LNAME.NTX: a number cannot be..."},
      {"room for only the facts", with_errno, 50,
       "copy to text: cannot create LONGNAME.TXT errno 22"},
      {"one word fits", with_errno, 58,
       "copy to text: cannot create LONGNAME.TXT errno 22: the..."},
      {"a file name longer than the row keeps its end", long_file, 64,
       "open table: cannot open ..." + std::string(24, 'n') + ".DAT errno 13"},
      {"control bytes become blanks", failure(FailKind::kCreate, "copy to text", "A\x1b[2JB.TXT"),
       64, "copy to text: cannot create A [2JB.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = c.status.screen_line(c.room);
    EXPECT_EQ(line, c.line);
    // Whatever the case, the line is never longer than the room it was given.
    EXPECT_LE(line.size(), c.room);
  }
  // The whole line keeps every byte; whoever prints it escapes it.
  EXPECT_EQ(expression.message(),
            "set indexes: bad expression KD_LNAME.NTX: a number cannot be joined to a text at 8 "
            "in UPPER(LASTNAME)+COMMON");
}

TEST(StatusKinds, DiskFullAndRetryable) {
  // Only ENOSPC and EDQUOT change a kWrite into kDiskFull; EIO keeps the kind that was passed.
  EXPECT_EQ(sys_failure(FailKind::kWrite, "pack", "T.DBF", ENOSPC).kind, FailKind::kDiskFull);
  EXPECT_EQ(sys_failure(FailKind::kWrite, "pack", "T.DBF", EDQUOT).kind, FailKind::kDiskFull);
  EXPECT_EQ(sys_failure(FailKind::kWrite, "pack", "T.DBF", EIO).kind, FailKind::kWrite);
  EXPECT_NE(std::string(sys_failure(FailKind::kWrite, "pack", "T.DBF", ENOSPC).message())
                .find("disk full"),
            std::string::npos);
  struct Case {
    FailKind kind;
    bool retryable;
  };
  const std::vector<Case> cases = {
      {FailKind::kOpen, true},     {FailKind::kCreate, true},      {FailKind::kInUse, true},
      {FailKind::kDiskFull, true}, {FailKind::kRead, false},       {FailKind::kWrite, false},
      {FailKind::kCorrupt, false}, {FailKind::kExpression, false}, {FailKind::kNoField, false},
      {FailKind::kNoTable, false},
  };
  // The three-argument failure() carries no detail; the kind alone decides retryable().
  for (const Case& c : cases) EXPECT_EQ(failure(c.kind, "x", "y").retryable(), c.retryable);
}

}  // namespace
}  // namespace kd
