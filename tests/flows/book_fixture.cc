/*
 * Sets up the address book the flow tests share: the constructor makes any store failure throw,
 * creates missing tables and opens both, add appends numbered records, reindex rebuilds the four
 * address indexes before running KD_KEY1, and on_screen searches the terminal rows.
 */
#include "tests/flows/book_fixture.h"

#include <stdexcept>

#include "data/keyword_rebuild.h"
#include "data/tables.h"

namespace kd::flows_test {

BookTest::BookTest() {
  // Throwing turns any store failure into a test error that carries the status message.
  store.set_failure_handler([](const Status& st) { throw std::runtime_error(st.message()); });
  create_missing_tables(store);
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  t->set_century(true);
}

std::uint32_t BookTest::add(const Values& values) {
  store.select(Area::kB);
  store.append_blank();
  const std::uint32_t recno = store.recno();
  store.replace("COMMON", static_cast<double>(recno));
  for (const auto& [name, value] : values) {
    if (name == "UPDATED") {
      store.replace_date(name, value);
    } else {
      store.replace(name, value);
    }
  }
  return recno;
}

void BookTest::reindex() {
  store.select(Area::kB);
  store.build_index(kFirstNameKey, kFirstNameIndex);
  store.build_index(kLastNameKey, kLastNameIndex);
  store.build_index(kCompanyKey, kCompanyIndex);
  store.build_index(kLinkKey, kLinkIndex);
  KD_KEY1(s);
}

bool BookTest::on_screen(std::string_view text) const {
  for (int r = 0; r < kRows; ++r) {
    // Each row is read across all kCols columns, so text found anywhere in a row counts.
    if (t.row(r, 0, kCols - 1).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kd::flows_test
