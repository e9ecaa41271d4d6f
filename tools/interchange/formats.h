#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/fields.h"
#include "tools/interchange/lines.h"
#include "tools/interchange/vcard.h"

// The interchange formats by name: which reader a file needs, and the writer of each
// export format, one entry at a time.
namespace kd::interchange {

enum class Format { kAuto, kVcard, kCsv, kLdif, kAbook, kJson, kVdir };

// The format a file's name and first bytes show; kAuto when they show none.
Format detect_format(const std::filesystem::path& file, std::string_view bytes);
// The entries of a text in one of the readable formats (vCard, CSV, LDIF, abook), handed
// to `take` one at a time as they are read; a text that is not well formed throws
// ParseError when the reader comes to the fault.
void read_entries(Format format, Lines& in, const std::string& source, const EntrySink& take);
// All the entries of bytes in memory.
std::vector<Entry> read_entries(Format format, std::string_view bytes, const std::string& source);

// Writes entries of one export format. Each entry is written so that our import reads
// back exactly its stored values: what the format's own places cannot carry (carriage.h)
// also goes into the format's exact-value fields.
class EntryWriter {
 public:
  // `widths` are those of the book exported.
  EntryWriter(Format format, VcardVersion version, const Widths& widths);

  std::string begin() const;  // what comes before the first entry
  std::string entry(const Values& values, const std::string& uid);
  std::string end() const;  // what comes after the last

 private:
  std::string native(const Entry& e) const;

  Format format_;
  VcardVersion version_;
  Widths widths_;
  std::size_t count_ = 0;
};

// The key of an entry's UID: its company (in capitals) and names.
std::string uid_key(const Values& values);

// A UID that stays the same across exports while the entry's company and names stay the
// same: made from its uid_key and `occurrence`, the number of earlier entries with the
// same key in the export.
std::string stable_uid(std::string_view key, int occurrence);

}  // namespace kd::interchange
