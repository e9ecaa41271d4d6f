/*
 * Edits a fixed-length text in which only some positions take input. The constructor records those
 * positions in slots_, and pos_ indexes slots_, not the text. Because of this, cursor moves,
 * typing, inserting and deleting skip the fixed positions and shift characters only among the
 * typed ones. slots_ is never rebuilt, so reset must keep the text length.
 */
#include "platform/terminal/get_editor.h"

#include <algorithm>

namespace kd {

GetEditor::GetEditor(std::string text, std::vector<std::size_t> fixed) : text_(std::move(text)) {
  for (std::size_t i = 0; i < text_.size(); ++i) {
    // For "12/10/94" with fixed {2, 5}, slots_ is {0, 1, 3, 4, 6, 7}.
    if (std::find(fixed.begin(), fixed.end(), i) == fixed.end()) slots_.push_back(i);
  }
}

void GetEditor::reset(std::string_view text) {
  text_.assign(text);
  pos_ = 0;
}

int GetEditor::column() const { return slots_.empty() ? 0 : static_cast<int>(slots_[pos_]); }

bool GetEditor::type(char ch, bool insert) {
  if (slots_.empty()) return false;
  if (insert) {
    // Shifts from the end toward the cursor, so the last slot's character is lost.
    for (std::size_t s = slots_.size() - 1; s > pos_; --s) at(s) = at(s - 1);
  }
  at(pos_) = ch;
  // Typing into the last slot keeps the cursor there and reports the GET full.
  if (pos_ + 1 == slots_.size()) return true;
  ++pos_;
  return false;
}

void GetEditor::left() {
  if (pos_ > 0) --pos_;
}

void GetEditor::right() {
  if (pos_ + 1 < slots_.size()) ++pos_;
}

void GetEditor::home() { pos_ = 0; }

void GetEditor::end() {
  std::size_t after = 0;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    if (at(s) != ' ') after = s + 1;
  }
  // When every slot is filled, `after` is past the end, so the cursor is clamped to the last slot.
  pos_ = slots_.empty() ? 0 : std::min(after, slots_.size() - 1);
}

void GetEditor::word_left() {
  std::size_t s = pos_;
  while (s > 0 && at(s - 1) == ' ') --s;
  while (s > 0 && at(s - 1) != ' ') --s;
  pos_ = s;
}

void GetEditor::word_right() {
  std::size_t s = pos_;
  while (s < slots_.size() && at(s) != ' ') ++s;
  while (s < slots_.size() && at(s) == ' ') ++s;
  if (s < slots_.size()) pos_ = s;
}

void GetEditor::erase(std::size_t from, std::size_t count) {
  const std::size_t n = slots_.size();
  // Moves later slots left by count and fills the freed slots at the end with blanks.
  for (std::size_t s = from; s < n; ++s) at(s) = s + count < n ? at(s + count) : ' ';
}

void GetEditor::backspace() {
  if (pos_ == 0) return;
  --pos_;
  erase(pos_, 1);
}

void GetEditor::del() {
  if (!slots_.empty()) erase(pos_, 1);
}

void GetEditor::delete_word_right() {
  std::size_t s = pos_;
  while (s < slots_.size() && at(s) != ' ') ++s;
  while (s < slots_.size() && at(s) == ' ') ++s;
  erase(pos_, s - pos_);
}

void GetEditor::clear_to_end() {
  for (std::size_t s = pos_; s < slots_.size(); ++s) at(s) = ' ';
}

}  // namespace kd
