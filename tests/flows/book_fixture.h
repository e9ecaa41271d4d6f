#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/fault_fs.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

// An address book in a temporary folder for the flow tests: both tables created empty
// in the default layout and open (keyword table in A, address table in B, B current),
// a headless terminal with a key script, and a session over both.
namespace kd::flows_test {

// Field name and value; UPDATED takes "YYYYMMDD".
using Values = std::vector<std::pair<std::string, std::string>>;

class BookTest : public ::testing::Test {
 protected:
  BookTest();

  // Appends a record with these values to the address table; COMMON is its record
  // number. Returns the record number. Leaves work area B current.
  std::uint32_t add(const Values& values);

  // Brings every file in line as the rebuild after a deletion does: the four address
  // indexes, the keyword table derived afresh and its index. Leaves B current without
  // an index.
  void reindex();

  // True when some row of the screen shows `text`.
  bool on_screen(std::string_view text) const;

  testing::TempDir dir;
  testing::Term t;
  // The store's file system: the real one, which a test can watch.
  std::shared_ptr<testing::FaultFs> store_files = std::make_shared<testing::FaultFs>();
  RecordStore store{dir.path(), store_files};
  Session s{t.terminal(), store};
};

}  // namespace kd::flows_test
