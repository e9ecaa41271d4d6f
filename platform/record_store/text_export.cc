/*
 * Turns a work area's records into a text file. export_fields resolves the chosen fields once into
 * byte ranges of the record, append_export_line formats one record from those ranges, and
 * copy_to_text walks the area from its top, appending each line through an AtomicFile that is
 * committed only after the last record. An unknown field name stops the copy before the output
 * file is begun.
 */
#include "platform/record_store/text_export.h"

#include "platform/record_store/atomic_file.h"

namespace kd {
namespace {

// ASCII only: any byte outside 'a' to 'z' passes through unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "Name" and "NAME" are the same name; "NAME " with a trailing blank is not.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::string export_fields(const std::vector<FieldInfo>& fields,
                          const std::vector<std::size_t>& offsets,
                          const std::vector<std::string>& names, std::vector<ExportField>& out) {
  out.clear();
  auto add = [&](std::size_t i) {
    const char type = upper(fields[i].type);
    // A memo field ('M' or 'm') is left out silently, even when named.
    if (type == 'M') return;
    out.push_back({offsets[i], static_cast<std::size_t>(fields[i].width), type});
  };
  if (names.empty()) {
    for (std::size_t i = 0; i < fields.size(); ++i) add(i);
    return {};
  }
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < fields.size() && !same_name(fields[i].name, name)) ++i;
    // Stops at the first unknown name; `out` keeps the fields added before it. A name given twice
    // adds its field twice.
    if (i == fields.size()) return name;
    add(i);
  }
  return {};
}

void append_export_line(std::string_view record, const std::vector<ExportField>& fields,
                        TextFormat format, std::string& out) {
  bool first = true;
  for (const ExportField& f : fields) {
    const std::string_view value = record.substr(f.offset, f.width);
    if (format == TextFormat::kFixed) {
      out.append(value);
      continue;
    }
    if (!first) out.push_back(',');
    first = false;
    switch (f.type) {
      case 'N':
      case 'F': {
        // Example: "  12.50" gives 12.50; a field of blanks gives nothing between its commas.
        const std::size_t start = value.find_first_not_of(' ');
        if (start != std::string_view::npos) out.append(value.substr(start));
        break;
      }
      case 'D':
        // A blank date gives nothing; otherwise the stored bytes go out whole.
        if (value.find_first_not_of(' ') != std::string_view::npos) out.append(value);
        break;
      case 'L':
        out.append(value);
        break;
      default: {
        // Example: "Smith     " gives "Smith"; a quote inside the value is written as it is.
        const std::size_t end = value.find_last_not_of(' ');
        out.push_back('"');
        if (end != std::string_view::npos) out.append(value.substr(0, end + 1));
        out.push_back('"');
        break;
      }
    }
  }
  out.append("\r\n");
}

Status copy_to_text(WorkArea& area, FileSystem& files, const std::filesystem::path& path,
                    std::string_view display, const std::vector<std::string>& field_names,
                    const std::function<bool()>& condition, TextFormat format) {
  // The area must have an open table.
  const DbfTable& table = *area.table;
  std::vector<std::size_t> offsets(table.fields().size());
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = table.field_offset(i);
  std::vector<ExportField> fields;
  const std::string missing = export_fields(table.fields(), offsets, field_names, fields);
  if (!missing.empty()) {
    return failure(FailKind::kNoField, "", table.display(), "no field " + missing);
  }
  AtomicFile out(files, path, std::string(display), "copy to text");
  Status s = out.begin();
  if (!s.ok()) return s;
  // go_top commits a pending change first, so the file holds the record as changed.
  s = area.go_top();
  if (!s.ok()) return s;
  std::string line;
  bool any = false;
  while (!area.eof) {
    // The condition is called with the area on the record it decides on.
    if (!condition || condition()) {
      line.clear();
      append_export_line(area.record, fields, format, line);
      s = out.append(line);
      if (!s.ok()) return s;
      any = true;
    }
    s = area.skip(1);
    if (!s.ok()) return s;
  }
  // With no line written, no 0x1A is added and the file stays empty.
  if (any) {
    s = out.append("\x1A");
    if (!s.ok()) return s;
  }
  s = out.commit();
  // Only kWrite with an error number is turned into kCreate; a full disk stays kDiskFull.
  if (!s.ok() && s.kind == FailKind::kWrite && s.sys_errno != 0) s.kind = FailKind::kCreate;
  return s;
}

}  // namespace kd
