/*
 * Implements the find command. The request's words are split on blanks and case-folded, and words
 * made only of digits and phone punctuation also keep their digits. Each raw record of the book's
 * address table is folded field by field into one reused buffer, and its telephone digits are
 * gathered into a second string. A record is kept only when every word occurs in its folded fields
 * or in one telephone's digits. Matches are sorted by uid_key and printed either as aligned lines
 * or through an EntryWriter with stable UIDs.
 */
#include <algorithm>
#include <iostream>

#include "tools/interchange/book.h"
#include "tools/interchange/codec.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

struct Word {
  std::string folded;  // compared with the folded fields
  std::string digits;  // compared with the telephone digits, when the word is a number
};

// Example: the argument "(555) 123-4567" gives the pieces "(555)" and "123-4567" with digits "555"
// and "1234567", so each can match telephone digits as well as folded text.
std::vector<Word> words_of(const std::vector<std::string>& args) {
  std::vector<Word> words;
  for (const std::string& arg : args) {
    const std::string text = decode_file_text(arg);
    std::size_t start = 0;
    while (start < text.size()) {
      // find returns npos when no blank follows; min clamps it to the end so the last piece is
      // taken and start moves past the text.
      const auto end = std::min(text.find(' ', start), text.size());
      const std::string piece = text.substr(start, end - start);
      start = end + 1;
      if (piece.empty()) continue;
      Word w;
      w.folded = fold_utf8(piece);
      std::string digits;
      bool number = true;
      for (char c : piece) {
        if (c >= '0' && c <= '9') {
          digits += c;
        } else if (c != '(' && c != ')' && c != '-' && c != '.' && c != '+' && c != '/') {
          number = false;
        }
      }
      // Fewer than three digits, or any other character such as a letter, leaves digits empty, so
      // the word matches folded text only.
      if (number && digits.size() >= 3) w.digits = digits;
      // A piece that folds to nothing is dropped, since an empty word would be found in every
      // record.
      if (!w.folded.empty()) words.push_back(std::move(w));
    }
  }
  return words;
}

// Pads with blanks, or cuts, to exactly width bytes.
std::string column(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One aligned line: name, company, city and state, the first telephone.
std::string line_of(const Values& v) {
  // Only an entry with a first or last name shows its company in the second column.
  const bool person = !v[kLastName].empty() || !v[kFirstName].empty();
  std::string line = column(display_name(v), 30) + "  ";
  line += column(person ? v[kCompany] : "", 30) + "  ";
  std::string place = v[kCity];
  if (!v[kState].empty()) place += (place.empty() ? "" : ", ") + v[kState];
  line += column(place, 24) + "  ";
  // Only the first telephone that has a number is shown; its area code and description are added
  // when present.
  for (int n = 0; n < kPhones; ++n) {
    if (v[phone_number(n)].empty()) continue;
    if (!v[phone_area(n)].empty()) line += "(" + v[phone_area(n)] + ") ";
    line += v[phone_exchange(n)] + "-" + v[phone_number(n)];
    if (!v[phone_note(n)].empty()) line += " " + v[phone_note(n)];
    break;
  }
  // trimmed drops the blank padding left by the last padded columns.
  return shown_cp437(trimmed(line));
}

}  // namespace

int find_entries(const FindRequest& request, std::ostream& out, std::ostream& err) {
  const std::vector<Word> words = words_of(request.words);
  // A request with no usable word exits with status 2; a missing book or no match exits with 1.
  if (words.empty()) {
    err << "kdtool: find needs at least one word\nTry 'kdtool find --help'.\n";
    return 2;
  }
  Book book(request.folder, true);
  if (!book.has_address_table()) {
    err << "kdtool: " << shown_utf8(request.folder.string())
        << ": holds no address book (no KD_DATA.DAT)\n";
    return 1;
  }
  const Widths widths = book.widths();
  const Cp437Fold& fold = Cp437Fold::get();
  Offsets offsets{};
  std::vector<Values> found;
  // Each record's fields folded into one buffer, a separator between fields (a word
  // matches within one field).
  std::size_t record_text = 0;
  // Each field's width plus one separator, times Cp437Fold::kMaxFolded; allocated once so that
  // every record reuses the same buffer.
  for (int f = 0; f < kFieldCount; ++f) record_text += static_cast<std::size_t>(widths[f]) + 1;
  std::string buffer(record_text * Cp437Fold::kMaxFolded, '\0');
  std::string phones;
  book.each_raw(offsets, [&](std::uint32_t, std::string_view record) {
    char* end = buffer.data();
    for (int f = 0; f < kFieldCount; ++f) {
      // COMMON is not searched, and a field the table lacks (width 0) adds neither bytes nor a
      // separator.
      if (f == kCommon || widths[f] == 0) continue;
      end =
          fold.append(trimmed(record.substr(offsets[f], static_cast<std::size_t>(widths[f]))), end);
      *end++ = '\x01';
    }
    const std::string_view folded(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    phones.clear();
    // Each telephone's area, exchange and number digits run together, ended by '|', so a number
    // typed with or without punctuation matches, but never across two telephones.
    for (int n = 0; n < kPhones; ++n) {
      for (Field f : {phone_area(n), phone_exchange(n), phone_number(n)}) {
        if (widths[f] == 0) continue;
        for (char c : record.substr(offsets[f], static_cast<std::size_t>(widths[f]))) {
          if (c >= '0' && c <= '9') phones += c;
        }
      }
      phones += '|';
    }
    // A word found in neither the folded fields nor the telephone digits rejects the record;
    // returning leaves found unchanged.
    for (const Word& w : words) {
      if (folded.find(w.folded) != std::string_view::npos) continue;
      if (!w.digits.empty() && phones.find(w.digits) != std::string::npos) continue;
      return;
    }
    // Full values are built only for records that match.
    found.push_back(book.values_of(record));
  });
  // In company order, as the exports list the book.
  std::stable_sort(found.begin(), found.end(),
                   [](const Values& a, const Values& b) { return uid_key(a) < uid_key(b); });
  if (found.empty()) {
    err << "kdtool: nothing in " << shown_utf8(request.folder.string()) << " matches\n";
    return 1;
  }
  // kAuto means no export format was asked for, so aligned lines are printed.
  if (request.format == Format::kAuto) {
    for (const Values& v : found) out << line_of(v) << '\n';
    return 0;
  }
  EntryWriter writer(request.format, VcardVersion::k40, widths);
  out << writer.begin();
  std::string previous;
  int occurrence = 0;
  for (const Values& v : found) {
    const std::string key = uid_key(v);
    // found is sorted by uid_key, so equal keys are adjacent and occurrence counts 0, 1, 2 within
    // each run, which keeps the UIDs of same-named entries distinct and repeatable.
    occurrence = key == previous ? occurrence + 1 : 0;
    previous = key;
    out << writer.entry(v, stable_uid(key, occurrence));
  }
  out << writer.end();
  return 0;
}

}  // namespace kd::interchange
