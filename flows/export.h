#pragma once

#include <string>
#include <string_view>

// The export flow's file naming, shared with its tests.
namespace kd {

// The file that a typed export name MEDIT writes: the text without its leading and
// trailing blanks, its file-name part upper-cased (a directory part stays as typed), and
// ".TXT" added when the file-name part has no extension of its own. Relative names are
// taken in the address book's folder.
std::string export_file_name(std::string_view MEDIT);

// The name as the flow's messages show it: the typed leading blanks, then the file name
// that export_file_name gives ("  ab" shows "  AB.TXT").
std::string export_display_name(std::string_view MEDIT);

}  // namespace kd
