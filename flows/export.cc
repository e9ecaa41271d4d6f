#include "flows/export.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/flows.h"
#include "screen/menus.h"
#include "screen/session.h"

// KD_XPORT: the export menu and the four text exports of the address table, written in
// company order without the records marked deleted.
namespace kd {
namespace {

struct ExportItem {
  std::string_view text;     // the menu item, 41 characters
  std::string_view heading;  // the name screen's heading
  bool addresses_only;       // the nine address fields of entries that have an address
  TextFormat format;
};

constexpr std::array<ExportItem, 4> kItems = {{
    {"Names & Addresses Only (Delimited Text)  ", "NAMES & ADDRESSES ONLY (DELIMITED TEXT)", true,
     TextFormat::kDelimited},
    {"Names & Addresses Only (Structured Text) ", "NAMES & ADDRESSES ONLY (STRUCTURED TEXT)", true,
     TextFormat::kFixed},
    {"The Entire Database    (Delimited Text)  ", "THE ENTIRE DATABASE    (DELIMITED TEXT)", false,
     TextFormat::kDelimited},
    {"The Entire Database    (Structured Text) ", "THE ENTIRE DATABASE    (STRUCTURED TEXT)", false,
     TextFormat::kFixed},
}};
constexpr std::string_view kEscapeItem = "<ESCAPE>                                 ";

const std::vector<std::string>& address_fields() {
  static const std::vector<std::string> kFields = {
      "FIRSTNAME", "LASTNAME", "COMPANY", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP1", "ZIP2"};
  return kFields;
}

// The values of one run of the export menu.
struct ExportFlow {
  int OPTIONS_2 = 5;
  int PICK = 0;
  std::array<std::string, 5> OPT_3;  // OPT_31 .. OPT_35
  std::string THISTITLE_;
  std::string MEDIT;  // the typed file name, 8 characters
  // 0 while the name is asked, 1 after a file was written, 2 when no name was given.
  int XXX = 0;
};

constexpr std::size_t kNameWidth = 8;

// The text comparison with a run of blanks: true when the first `n` characters are blank.
bool blank_start(std::string_view text, std::size_t n) {
  return text.size() >= n && text.substr(0, n) == std::string(n, ' ');
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view trim_right(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// One export: the name screen, then the file. Sets XXX.
void export_one(Session& s, ExportFlow& f, const ExportItem& item) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  f.XXX = 0;
  t.clear();
  t.set_colour("GB+/N");
  t.say(6, 20, item.heading);
  t.set_colour("GR+/N");
  t.box(8, 11, 11, 68, BoxStyle::kDouble);
  t.set_colour("W+/N,GR+/B");
  f.MEDIT.assign(kNameWidth, ' ');
  t.say(9, 18, "Enter The Name Of The ASCII Text");
  t.say_get(10, 18, "File You Want To Create ------->", std::make_unique<TextVar>(f.MEDIT),
            std::string(kNameWidth, 'X'));
  t.set_colour("GR+/B");
  t.say(10, 59, ".TXT");
  t.read();

  if (blank_start(f.MEDIT, 6)) {
    f.XXX = 2;
  } else {
    const std::string shown = export_display_name(f.MEDIT);
    t.set_cursor(false);
    t.set_colour("W+/N");
    t.say(13, 19, "Creating The File " + shown);
    // The copy reads no key, so nothing would show the screen until it ends: the line and
    // the hidden cursor reach the terminal before it starts.
    t.present();

    store.select(Area::kB);
    store.set_indexes({std::string(kCompanyIndex)});
    std::function<bool()> condition;
    if (item.addresses_only) {
      condition = [&store] { return !blank_start(store.field("ADDRESS1"), 3); };
    }
    store.copy_to_text(export_file_name(f.MEDIT),
                       item.addresses_only ? address_fields() : std::vector<std::string>{},
                       condition, item.format);

    t.set_colour("G+/N");
    t.say(13, 19, std::string(48, ' '));
    t.say(14, 11, shown + " Successfully Created In The Kardolin Directory.");
    t.say(22, 1, " ");
    t.set_colour("W+*/n");
    t.pause("Press any key to continue...");
    f.XXX = 1;
  }
  t.set_colour("");
  t.clear();
}

}  // namespace

std::string export_file_name(std::string_view MEDIT) {
  const std::size_t first = MEDIT.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::string_view name = trim_right(MEDIT.substr(first));
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  std::string out(name.substr(0, base));
  const std::string file = upper(name.substr(base));
  out += file;
  if (file.find('.') == std::string::npos) out += ".TXT";
  return out;
}

std::string export_display_name(std::string_view MEDIT) {
  // The typed leading blanks stay in the messages; the rest names the file written, so a
  // typed extension or folder is shown as it is used.
  const std::size_t first = MEDIT.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(first, ' ') + export_file_name(MEDIT);
}

void KD_XPORT(Session& s) {
  ExportFlow f;
  f.OPTIONS_2 = 5;
  f.PICK = 0;
  while (f.PICK != 5) {
    for (std::size_t i = 0; i < kItems.size(); ++i) f.OPT_3[i] = kItems[i].text;
    f.OPT_3[4] = kEscapeItem;
    f.OPTIONS_2 = 5;
    f.THISTITLE_ = "   EXPORT DATA FOR... ";
    MENU_3(s, f.OPTIONS_2, f.THISTITLE_, f.OPT_3, f.PICK);
    if (f.PICK >= 1 && f.PICK <= 4) {
      export_one(s, f, kItems[static_cast<std::size_t>(f.PICK - 1)]);
      s.store.select(Area::kB);
    } else if (f.PICK == 5) {
      break;
    }
  }
  s.term.clear();
}

}  // namespace kd
