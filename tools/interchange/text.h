#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Text between the outside world (UTF-8, Windows-1252, the charsets vCard 2.1 names) and
// the address book (code page 437 bytes), and the folded form in which find and the
// duplicate test compare text without regard to case, accents and scripts.
namespace kd::interchange {

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// `bytes` in the named charset ("UTF-8", "windows-1252", "ISO-8859-1", ...) as UTF-8.
// An unknown charset name gives nullopt; bytes the charset cannot map become U+FFFD.
std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset);

// A file's text as UTF-8: a UTF-8 byte order mark is dropped; bytes that are not UTF-8
// are read as Windows-1252.
std::string decode_file_text(std::string_view bytes);

// A UTF-8 value on its way into a field: every character code page 437 has is stored as
// its byte; a word in another script is transliterated to Latin as a whole, any other
// missing character on its own ("Any-Latin; Latin-ASCII"); tabs and line breaks become
// blanks and other control characters are dropped. `changed` tells whether anything was
// transliterated or dropped.
std::string to_cp437(std::string_view utf8, bool* changed = nullptr);

// The folded form of UTF-8 text: Latin letters without accents, lower case, other
// scripts transliterated ("Müller" -> "muller", "São" -> "sao", "Straße" -> "strasse").
std::string fold_utf8(std::string_view utf8);

// The folded form of each code page 437 byte, computed once: fold_utf8 of its glyph,
// with byte 0 as a blank.
class Cp437Fold {
 public:
  static const Cp437Fold& get();
  // The most bytes one code page 437 byte folds to.
  static constexpr std::size_t kMaxFolded = 8;
  // Writes the folded form of `bytes` at `out`, which has room for kMaxFolded bytes per
  // byte of `bytes`; returns the end of what was written.
  char* append(std::string_view bytes, char* out) const {
    for (char c : bytes) {
      const Entry& e = table_[static_cast<std::uint8_t>(c)];
      std::memcpy(out, e.text, kMaxFolded);  // whole entries: one fixed-size copy each
      out += e.size;
    }
    return out;
  }
  void append(std::string_view bytes, std::string& out) const {
    const std::size_t used = out.size();
    out.resize(used + bytes.size() * kMaxFolded);
    out.resize(static_cast<std::size_t>(append(bytes, out.data() + used) - out.data()));
  }

 private:
  Cp437Fold();
  struct Entry {
    char text[kMaxFolded] = {};
    std::uint8_t size = 0;
  };
  Entry table_[256];
};

// Bytes from a file, shown safely on a terminal: code page 437 bytes as their glyphs in
// UTF-8 (control bytes included, so no escape sequence leaves).
std::string shown_cp437(std::string_view bytes);
// UTF-8 text from a file or the command line, shown safely: well-formed printable
// characters as they are, control characters and bytes that are not UTF-8 as \xNN.
std::string shown_utf8(std::string_view text);

}  // namespace kd::interchange
