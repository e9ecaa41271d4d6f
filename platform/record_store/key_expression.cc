/*
 * Compiles a key expression's text into a list of pieces, each a slice of the record at a field's
 * offset and width or a literal string, and evaluates it by joining those pieces in order. Parser
 * reads the text with a single cursor, pos_, which also gives every failure its position.
 * compile() adds up the pieces' widths into the key size, and marks the expression numeric when it
 * is a lone numeric field. evaluate() then rebuilds the value from a record's bytes.
 */
#include "platform/record_store/key_expression.h"

#include <cctype>
#include <string>

namespace kd {
namespace {

// ASCII only: any byte outside a-z comes back unchanged, whatever the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// Recursive descent over the text; every failure is a kExpression Status whose detail says
// what was wrong, for the failure line.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldInfo>& fields,
         const std::vector<std::size_t>& offsets)
      : text_(text), fields_(fields), offsets_(offsets) {}

  // `terms` counts only top-level terms, because UPPER counts its inner terms separately. So
  // "AMOUNT" alone passes, but "AMOUNT + 'X'" or "'X' + AMOUNT" reaches 2 terms and is refused
  // here.
  Status parse(std::vector<KeyExpression::Piece>& pieces, int& numeric_field) {
    numeric_field = -1;
    int terms = 0;
    Status s = expression(pieces, false, terms, numeric_field);
    if (!s.ok()) return s;
    skip_blanks();
    if (pos_ != text_.size()) return fail("unexpected text");
    if (numeric_field >= 0 && terms != 1) return fail("a number cannot be joined to text");
    return Status::Ok();
  }

 private:
  // The column is 1-based: a failure with pos_ at 4 reads "at 5".
  Status fail(std::string_view what) const {
    Status s;
    s.kind = FailKind::kExpression;
    s.operation = "compile";
    s.detail = std::string(what) + " at " + std::to_string(pos_ + 1) + " in " + std::string(text_);
    return s;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  // Blanks are skipped even when `c` does not match, so pos_ may move forward on a false return.
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // `upper_case` is passed down so that every literal, CHR byte and field inside UPPER(...) is
  // raised.
  Status expression(std::vector<KeyExpression::Piece>& out, bool upper_case, int& terms,
                    int& numeric_field) {
    do {
      Status s = term(out, upper_case, terms, numeric_field);
      if (!s.ok()) return s;
    } while (take('+'));
    return Status::Ok();
  }

  // A quoted literal runs to the next quote of the same kind, with no escape. A name followed by
  // "(", with blanks allowed between, is a function; any other name is a field.
  Status term(std::vector<KeyExpression::Piece>& out, bool upper_case, int& terms,
              int& numeric_field) {
    skip_blanks();
    ++terms;
    if (pos_ >= text_.size()) return fail("missing term");
    const char c = text_[pos_];
    if (c == '\'' || c == '"') {
      const std::size_t close = text_.find(c, pos_ + 1);
      if (close == std::string_view::npos) return fail("unclosed quote");
      KeyExpression::Piece p;
      p.literal = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
      if (upper_case)
        for (char& ch : p.literal) ch = upper(ch);
      pos_ = close + 1;
      out.push_back(std::move(p));
      return Status::Ok();
    }
    if (!name_start(c)) return fail("unexpected character");
    const std::size_t start = pos_;
    while (pos_ < text_.size() && name_char(text_[pos_])) ++pos_;
    std::string name(text_.substr(start, pos_ - start));
    for (char& ch : name) ch = upper(ch);
    const std::size_t after_name = pos_;
    if (take('(')) {
      if (name == "UPPER") {
        int inner_terms = 0;
        Status s = expression(out, true, inner_terms, numeric_field);
        if (!s.ok()) return s;
        if (numeric_field >= 0) return fail("UPPER of a number");
      } else if (name == "CHR") {
        skip_blanks();
        const std::size_t digits = pos_;
        unsigned value = 0;
        // The loop stops once the value passes 255. "300" reads 3, 30, 300 and stops there, and
        // the check below refuses it.
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value <= 255) {
          value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
          ++pos_;
        }
        if (pos_ == digits || value > 255) return fail("CHR needs a number 0 to 255");
        KeyExpression::Piece p;
        p.literal.assign(1, static_cast<char>(value));
        if (upper_case) p.literal[0] = upper(p.literal[0]);
        out.push_back(std::move(p));
      } else {
        // pos_ goes back to the name, so the failure's column points at it rather than past it.
        pos_ = start;
        return fail("unknown function " + name);
      }
      if (!take(')')) return fail("missing )");
      return Status::Ok();
    }
    // take('(') may have skipped blanks, so the cursor returns to just after the name.
    pos_ = after_name;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // The comparison is exact against the upper-cased name, so only field names stored in upper
      // case can match.
      if (fields_[i].name != name) continue;
      const char type = fields_[i].type;
      if (type == 'N') {
        // A second numeric field is refused here, and so is a numeric field inside UPPER. A
        // numeric field joined to text is caught by parse() through `terms`.
        if (numeric_field >= 0 || upper_case) return fail("a number cannot be joined to text");
        numeric_field = static_cast<int>(i);
      } else if (type != 'C') {
        pos_ = start;
        return fail("field " + name + " is not text");
      }
      KeyExpression::Piece p;
      p.offset = offsets_[i];
      p.width = static_cast<std::size_t>(fields_[i].width);
      p.upper = upper_case;
      out.push_back(std::move(p));
      return Status::Ok();
    }
    pos_ = start;
    return fail("unknown field " + name);
  }

  std::string_view text_;
  const std::vector<FieldInfo>& fields_;
  const std::vector<std::size_t>& offsets_;
  std::size_t pos_ = 0;
};

}  // namespace

// `out` is set only on success. The key size is each field's width or each literal's length: NAME
// of width 10 plus '-' gives 11.
Status KeyExpression::compile(std::string_view text, const std::vector<FieldInfo>& fields,
                              const std::vector<std::size_t>& offsets,
                              std::shared_ptr<const KeyExpression>& out) {
  auto e = std::make_shared<KeyExpression>();
  e->text_ = std::string(text);
  int numeric_field = -1;
  Parser parser(text, fields, offsets);
  Status s = parser.parse(e->pieces_, numeric_field);
  if (!s.ok()) return s;
  if (numeric_field >= 0) {
    e->numeric_ = true;
    e->decimals_ = fields[static_cast<std::size_t>(numeric_field)].decimals;
  }
  for (const Piece& p : e->pieces_) e->size_ += p.width != 0 ? p.width : p.literal.size();
  out = std::move(e);
  return Status::Ok();
}

// The value is always key_size bytes long, because a field that would run past the record's end
// becomes blanks. Upper-casing touches only the bytes this piece appended.
void KeyExpression::evaluate(std::string_view record, std::string& out) const {
  out.clear();
  for (const Piece& p : pieces_) {
    if (p.width == 0) {
      out += p.literal;
      continue;
    }
    const std::size_t at = out.size();
    // A record shorter than the layout (never from a table) reads as blanks.
    if (p.offset + p.width <= record.size()) {
      out.append(record.substr(p.offset, p.width));
    } else {
      out.append(p.width, ' ');
    }
    if (p.upper)
      for (std::size_t i = at; i < out.size(); ++i) out[i] = upper(out[i]);
  }
}

}  // namespace kd
