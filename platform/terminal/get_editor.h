#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text of one GET while it is edited, and the editing keys that act within it.
// Some positions may be fixed (the slashes of a date): the cursor skips them, and typing,
// inserting and deleting move characters only along the positions the user types into,
// as if the fixed ones were not there.
namespace kd {

class GetEditor {
 public:
  // `text` as shown; `fixed` lists the positions the user cannot type into.
  explicit GetEditor(std::string text, std::vector<std::size_t> fixed = {});

  const std::string& text() const { return text_; }
  // Replaces the text (same length) and puts the cursor on the first position.
  void reset(std::string_view text);
  // The cursor's column offset within the GET.
  int column() const;
  bool has_positions() const { return !slots_.empty(); }

  // Types `ch` at the cursor, overwriting or, with `insert`, pushing the rest of the
  // text right (the last character drops off). True when the last position was typed:
  // the GET is full and the caller treats it as Enter; the cursor then stays there.
  bool type(char ch, bool insert);
  void left();
  void right();
  void home();
  // To just after the last non-blank character (the last position if that is full).
  void end();
  // To the start of the word before the cursor (or the one it is in).
  void word_left();
  // To the start of the next word; stays when no word follows.
  void word_right();
  // Deletes the character before the cursor and moves onto its place.
  void backspace();
  // Deletes the character under the cursor; the rest moves left, a blank comes in.
  void del();
  // Deletes from the cursor to the start of the next word.
  void delete_word_right();
  // Blanks everything from the cursor to the end of the GET.
  void clear_to_end();

 private:
  char& at(std::size_t slot) { return text_[slots_[slot]]; }
  char at(std::size_t slot) const { return text_[slots_[slot]]; }
  void erase(std::size_t from, std::size_t count);

  std::string text_;
  std::vector<std::size_t> slots_;  // text positions the user types into, in order
  std::size_t pos_ = 0;             // index into slots_
};

}  // namespace kd
