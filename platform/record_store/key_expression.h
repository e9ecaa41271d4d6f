#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"
#include "platform/record_store/status.h"

// A key or row expression compiled once against a table's fields and evaluated on a
// record's bytes. The language:
//
//   expression := term { "+" term }
//   term       := field | UPPER "(" expression ")" | CHR "(" number ")" | 'text' | "text"
//
// Names of fields and functions in any case, blanks between tokens. Character fields are
// joined; a numeric field may only stand alone, and its key is its stored text (right-
// aligned, at the field's width). The value always has the same width: every field at its
// full width, trailing blanks kept.
namespace kd {

class KeyExpression {
 public:
  // A piece of the value: the bytes of a field, or a literal.
  struct Piece {
    std::size_t offset = 0;  // within the record (0 for a literal)
    std::size_t width = 0;
    std::string literal;  // used when width == 0
    bool upper = false;   // raise a-z to A-Z
  };

  // `offsets` gives each field's place within a record (after the deletion byte).
  [[nodiscard]] static Status compile(std::string_view text, const std::vector<FieldInfo>& fields,
                                      const std::vector<std::size_t>& offsets,
                                      std::shared_ptr<const KeyExpression>& out);

  const std::string& text() const { return text_; }
  int key_size() const { return static_cast<int>(size_); }
  bool numeric() const { return numeric_; }
  int decimals() const { return decimals_; }

  // The value on `record` (a whole record, deletion byte first), replacing `out`.
  void evaluate(std::string_view record, std::string& out) const;
  std::string evaluate(std::string_view record) const {
    std::string out;
    evaluate(record, out);
    return out;
  }

 private:
  std::string text_;
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
  bool numeric_ = false;
  int decimals_ = 0;
};

}  // namespace kd
