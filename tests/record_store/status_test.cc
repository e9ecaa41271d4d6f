#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/record_store/file_io.h"
#include "platform/record_store/status.h"

namespace kd {
namespace {

TEST(StatusMessage, NamesWhereKindFileAndErrnoInOneShortLine) {
  Status s = sys_failure(FailKind::kOpen, "open table", "KD_DATA.DAT", ENOENT);
  EXPECT_EQ(s.message(), "open table: cannot open KD_DATA.DAT errno 2");
  s = failure(FailKind::kCorrupt, "set indexes", "KD_LNAME.NTX", "page outside the file");
  EXPECT_EQ(s.message(), "set indexes: corrupt KD_LNAME.NTX: page outside the file");
  EXPECT_EQ(Status::Ok().message().find("no failure") != std::string::npos, true);
}

TEST(StatusMessage, NeverLongerThan64Characters) {
  const FailKind kinds[] = {FailKind::kOpen,     FailKind::kCreate,     FailKind::kInUse,
                            FailKind::kDiskFull, FailKind::kRead,       FailKind::kWrite,
                            FailKind::kCorrupt,  FailKind::kExpression, FailKind::kNoField,
                            FailKind::kNoTable};
  for (FailKind kind : kinds) {
    Status s = failure(kind, "copy to text", "LONGNAME.TXT", std::string(200, 'd'));
    s.sys_errno = 122;
    SCOPED_TRACE(kind_name(kind));
    EXPECT_EQ(s.message().size(), 64u);
    EXPECT_EQ(s.message().rfind("copy to text: ", 0), 0u);
    EXPECT_NE(s.message().find("LONGNAME.TXT errno 122"), std::string::npos);
  }
}

TEST(StatusMessage, ControlBytesOfANameNeverReachTheScreen) {
  const Status s = failure(FailKind::kCreate, "copy to text", "A\x1b[2JB.TXT");
  EXPECT_EQ(s.message().find('\x1b'), std::string::npos);
}

TEST(StatusKinds, DiskFullAndRetryable) {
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
  for (const Case& c : cases) EXPECT_EQ(failure(c.kind, "x", "y").retryable(), c.retryable);
}

}  // namespace
}  // namespace kd
