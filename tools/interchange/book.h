#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tools/interchange/fields.h"

// The interchange's one door into the record store: the address table read in record or
// company order, and the import's all-or-nothing write. Holds the folder (the store's
// lock) from the first read to its end; a failure of the store throws StoreError.
namespace kd::interchange {

class Book {
 public:
  // `reading_only` for a caller that never adds (find, export): the tables open even in a
  // folder that cannot be written.
  explicit Book(std::filesystem::path folder, bool reading_only = false);
  ~Book();
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  bool has_address_table() const;

  // The address table's fields (the default layout when there is no table yet).
  const std::vector<FieldInfo>& fields();
  Widths widths() { return widths_of(fields()); }

  // Every record not marked deleted in the order of "KD_CNAME.NTX" (company, last name,
  // first name); `visit` gets the same Values each time, refilled.
  void each_by_company(const std::function<void(const Values&)>& visit);
  // The raw bytes of every record not marked deleted (deletion byte first) in record
  // order, for a fast scan; `offsets` receives where each known field begins (0 when the
  // table lacks it).
  void each_raw(Offsets& offsets,
                const std::function<void(std::uint32_t recno, std::string_view)>& visit);

  // Hands each record to add to `put`, in order; it may throw to give the addition up.
  using RecordSource = std::function<void(const std::function<void(const Values&)>& put)>;

  // Adds the records `source` puts to the address table all at once: the new table (the
  // old one's header and records, then the new ones, numbered as the new-name form
  // numbers them) is written beside the old one as the records come and renamed over it,
  // then the rebuild that follows a deletion brings the keyword table and all five
  // indexes in line. When `source` throws, or puts no record, the book is left as it was.
  // A folder without tables gets them, in the default layout. Returns the records added.
  std::size_t add(const RecordSource& source);

  // The values of a record as each_raw hands it over.
  Values values_of(std::string_view record) const;
  // The same into `values`, whose strings keep their room from one record to the next.
  void read_values(std::string_view record, Values& values) const;
  // True when "KD_CNAME.NTX" orders by company, last name and first name (not by the
  // company alone); known after each_by_company.
  bool company_order_by_name() const { return company_order_by_name_; }

 private:
  void open_address_table();

  std::filesystem::path folder_;
  RecordStore store_;
  bool open_ = false;
  std::vector<FieldInfo> fields_;
  Offsets offsets_{};
  // The known fields of the table: where each one's bytes are in a record.
  struct Slot {
    Field field;
    std::size_t offset;
    std::size_t width;
  };
  std::vector<Slot> slots_;
  bool company_order_by_name_ = true;
};

// Today's date as "YYYYMMDD", from the system clock.
std::string today();

}  // namespace kd::interchange
