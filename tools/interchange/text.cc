/*
 * Converts text between outside charsets, UTF-8 and code page 437 using ICU, and builds the folded
 * form used for comparison. Incoming bytes reach UTF-8 through decode_file_text or to_utf8.
 * to_cp437 then splits the text into code points and composes them. It stores each character the
 * code page has as its byte and sends runs of the rest through a shared Any-Latin/Latin-ASCII
 * transliterator. fold_utf8 uses a second cached transliterator, and Cp437Fold applies it once per
 * code page byte, so folding stored text later needs only table lookups.
 */
#include "tools/interchange/text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/printable.h"

namespace kd::interchange {
namespace {

// Turns a transform ICU cannot build into std::runtime_error instead of a null pointer; the caller
// owns the result.
std::unique_ptr<const icu::Transliterator> make_transliterator(const char* id) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, err));
  if (U_FAILURE(err) || !t) {
    throw std::runtime_error(std::string("the text library has no transliterator ") + id);
  }
  return t;
}

// Latin letters for what code page 437 lacks.
const icu::Transliterator& to_latin() {
  // A function-local static: built on the first call and shared afterwards; a failure to build
  // throws from that first call.
  static const std::unique_ptr<const icu::Transliterator> t =
      make_transliterator("Any-Latin; Latin-ASCII");
  return *t;
}

// The compared form: no accents, no case, Latin letters.
const icu::Transliterator& folder() {
  // Order matters: decomposing lets the mark removal strip accents before recomposition, and Lower
  // comes last so letters produced by Any-Latin are lowered too.
  static const std::unique_ptr<const icu::Transliterator> t =
      make_transliterator("NFD; [:Nonspacing Mark:] Remove; NFC; Any-Latin; Latin-ASCII; Lower");
  return *t;
}

// Each malformed UTF-8 sequence becomes one U+FFFD, so the result holds only valid code points and
// never has more elements than the input has bytes.
std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
  }
  return out;
}

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString unicode_of(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
  icu::UnicodeString s;
  for (std::size_t i = from; i < to; ++i) s.append(static_cast<UChar32>(cps[i]));
  return s;
}

// In ASCII only letters and digits count; beyond ASCII anything that is not white space counts, so
// non-ASCII punctuation joins a word.
bool is_word_char(char32_t c) {
  return c > 0x7F ? !u_isUWhiteSpace(static_cast<UChar32>(c)) : std::isalnum(static_cast<int>(c));
}

// Characters of no particular script and combining marks count with Latin; a lookup error also
// counts as Latin, so such a character never starts a whole-word transliteration.
bool latin_or_common(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
  return U_FAILURE(err) || script == USCRIPT_LATIN || script == USCRIPT_COMMON ||
         script == USCRIPT_INHERITED;
}

// Appends the code page 437 bytes of transliterated text; a character that still has
// no byte becomes '?'.
void append_transliterated(icu::UnicodeString text, std::string& out) {
  // Transliteration can still yield control characters or characters without a byte; the loop
  // drops the first and writes '?' for the second, so only code page bytes reach `out`.
  to_latin().transliterate(text);
  for (char32_t c : code_points(utf8_of(text))) {
    if (c < 0x20 || c == 0x7F) continue;
    const auto b = unicode_to_cp437(c);
    out += static_cast<char>(b ? *b : '?');
  }
}

}  // namespace

// Stops at the first malformed sequence; empty input counts as UTF-8.
bool is_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name(charset);
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(name.c_str(), &err),
                                                          ucnv_close);
  // An unknown charset name fails here; the unique_ptr closes the converter on every return path.
  if (U_FAILURE(err) || !conv) return std::nullopt;
  err = U_ZERO_ERROR;
  const icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), conv.get(),
                                err);
  if (U_FAILURE(err)) return std::nullopt;
  return utf8_of(text);
}

std::string decode_file_text(std::string_view bytes) {
  // The byte order mark goes before the UTF-8 test, so a file carrying one still passes it; if
  // windows-1252 cannot be opened, the bytes come back unchanged.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (is_utf8(bytes)) return std::string(bytes);
  return to_utf8(bytes, "windows-1252").value_or(std::string(bytes));
}

std::string to_cp437(std::string_view utf8, bool* changed) {
  bool any_change = false;
  std::string out;
  out.reserve(utf8.size());
  // Composed first, so that a letter and its combining accent find their byte together.
  std::vector<char32_t> cps = code_points(utf8);
  // Pure ASCII skips normalisation, which could not change it.
  bool ascii = true;
  for (char32_t c : cps) ascii = ascii && c < 0x80;
  if (!ascii) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_SUCCESS(err)) {
      const icu::UnicodeString composed = nfc->normalize(unicode_of(cps, 0, cps.size()), err);
      if (U_SUCCESS(err)) cps = code_points(utf8_of(composed));
    }
  }
  std::size_t i = 0;
  while (i < cps.size()) {
    const char32_t c = cps[i];
    // Each white-space control becomes one blank and does not count as a change: "a\tb" gives "a
    // b" with *changed false.
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      out += ' ';
      ++i;
      continue;
    }
    // Other C0 and C1 controls and DEL are dropped and do count as a change.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      any_change = true;
      ++i;
      continue;
    }
    if (const auto b = unicode_to_cp437(c)) {
      out += static_cast<char>(*b);
      ++i;
      continue;
    }
    any_change = true;
    // A word in another script goes over whole ("Дмитрий" -> "Dmitrij"); a Latin word
    // keeps the letters the code page has ("Dvořák" -> "Dvorák").
    if (!latin_or_common(c)) {
      // Walks back over the non-Latin word letters just stored. Each took exactly one byte, since
      // one lacking a byte would have started a run reaching this point, so i - begin bytes are
      // removed. A Greek word whose first letter has a byte but whose second does not is therefore
      // transliterated whole.
      std::size_t begin = i;
      while (begin > 0 && is_word_char(cps[begin - 1]) && !latin_or_common(cps[begin - 1])) {
        --begin;
      }
      // Letters of this word already stored (those the code page has) are replaced.
      out.resize(out.size() - (i - begin));
      // The run goes on through letters of the word that are non-Latin, or Latin without a byte.
      // It stops at a non-word character or at a Latin letter the code page has.
      std::size_t end = i;
      while (end < cps.size() && is_word_char(cps[end]) &&
             (!latin_or_common(cps[end]) || !unicode_to_cp437(cps[end]))) {
        ++end;
      }
      append_transliterated(unicode_of(cps, begin, end), out);
      i = end;
      continue;
    }
    // Consecutive Latin or common characters without a byte are transliterated together, so
    // context between them is kept; characters below U+00A0 end the run.
    std::size_t end = i;
    while (end < cps.size() && !unicode_to_cp437(cps[end]) && latin_or_common(cps[end]) &&
           cps[end] >= 0xA0) {
      ++end;
    }
    // Ensures progress of one character when the run is empty, e.g. a character below U+00A0 for
    // which the table has no byte.
    if (end == i) end = i + 1;
    append_transliterated(unicode_of(cps, i, end), out);
    i = end;
  }
  if (changed != nullptr) *changed = any_change;
  return out;
}

std::string fold_utf8(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII needs only lower-casing; this path skips ICU for the common case.
  if (ascii) {
    std::string out(utf8);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  folder().transliterate(text);
  // Case folding after the transform covers characters that Lower alone leaves distinct from their
  // folded form.
  text.foldCase();
  return utf8_of(text);
}

const Cp437Fold& Cp437Fold::get() {
  static const Cp437Fold table;
  return table;
}

Cp437Fold::Cp437Fold() {
  // Byte 0 gets a blank's fold rather than a glyph of its own.
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = b == 0 ? char32_t{' '} : cp437_to_unicode(static_cast<std::uint8_t>(b));
    std::string g;
    append_utf8(g, glyph);
    std::string folded = fold_utf8(g);
    // A fold longer than an entry falls back to the unfolded glyph. This keeps every size within
    // kMaxFolded, which append relies on when it copies whole entries.
    if (folded.size() > sizeof(table_[b].text)) folded = g;
    Entry& e = table_[b];
    folded.copy(e.text, folded.size());
    e.size = static_cast<std::uint8_t>(folded.size());
  }
}

std::string shown_cp437(std::string_view bytes) { return cp437_to_utf8(bytes); }

std::string shown_utf8(std::string_view text) { return printable_utf8(text); }

}  // namespace kd::interchange
