/*
 * Edits a B-tree page as a flat array of fixed-size items, each a 4-byte left offset, a 4-byte
 * record number and the key, with item n holding only the rightmost pointer. load copies items out
 * of a checked page, the edits shift whole items with memmove, and encode rebuilds the count and a
 * full offsets table.
 */
#include "platform/record_store/ntx_node.h"

#include <algorithm>
#include <cstring>

namespace kd::ntx {

Node::Node(const Layout& layout)
    : layout_(layout),
      item_size_(static_cast<std::size_t>(layout.item_size)),
      items_(static_cast<std::size_t>(layout.max + 2) * item_size_) {}

void Node::load(const PageRef& page) {
  n_ = page.n;
  for (int i = 0; i <= n_; ++i) std::memcpy(item(i), page.item(i), item_size_);
  // Zeroing past item n leaves no bytes of an earlier page in a reused node.
  std::fill(
      items_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(n_ + 1) * item_size_),
      items_.end(), std::uint8_t{0});
}

void Node::encode(std::uint8_t* page) const {
  std::memset(page, 0, kPageSize);
  put16(page, static_cast<std::uint16_t>(n_));
  const int first = layout_.table_end();
  // All max + 1 offsets are written whatever n is: with max 4 and item size 20 they are 12, 32,
  // 52, 72 and 92.
  for (int i = 0; i <= layout_.max; ++i) {
    put16(page + 2 + 2 * i, static_cast<std::uint16_t>(first + i * layout_.item_size));
  }
  std::memcpy(page + first, items_.data(), static_cast<std::size_t>(n_ + 1) * item_size_);
}

void Node::reset(std::uint32_t left) {
  n_ = 0;
  std::fill(items_.begin(), items_.end(), std::uint8_t{0});
  set_left(0, left);
}

void Node::set_entry(int i, std::uint32_t recno, const std::uint8_t* key) {
  put32(item(i) + 4, recno);
  std::memcpy(item(i) + 8, key, item_size_ - 8);
}

void Node::insert(int i, std::uint32_t left, std::uint32_t recno, const std::uint8_t* key) {
  // Moves items i..n up one slot; at n == max this fills the spare item the buffer keeps.
  std::memmove(item(i + 1), item(i), static_cast<std::size_t>(n_ + 1 - i) * item_size_);
  set_left(i, left);
  set_entry(i, recno, key);
  ++n_;
}

void Node::erase(int i) {
  std::memmove(item(i), item(i + 1), static_cast<std::size_t>(n_ - i) * item_size_);
  std::memset(item(n_), 0, item_size_);
  --n_;
}

void Node::truncate(int h) {
  std::memset(item(h) + 4, 0, item_size_ - 4);
  std::memset(item(h + 1), 0, static_cast<std::size_t>(n_ - h) * item_size_);
  n_ = h;
}

void Node::push_back(std::uint32_t recno, const std::uint8_t* key, std::uint32_t right) {
  set_entry(n_, recno, key);
  ++n_;
  std::memset(item(n_), 0, item_size_);
  set_left(n_, right);
}

void Node::split(Node& right, std::uint32_t& sep_recno, std::vector<std::uint8_t>& sep_key) {
  // With n = 5, h = 2: entries 0 and 1 stay, entry 2 goes up, and right gets entries 3 and 4 and
  // the rightmost pointer.
  const int h = n_ / 2;
  right.n_ = n_ - h - 1;
  std::fill(right.items_.begin(), right.items_.end(), std::uint8_t{0});
  std::memcpy(right.item(0), item(h + 1), static_cast<std::size_t>(right.n_ + 1) * item_size_);
  sep_recno = recno(h);
  sep_key.assign(key(h), key(h) + (item_size_ - 8));
  truncate(h);
}

void Node::merge(std::uint32_t sep_recno, const std::uint8_t* sep_key, const Node& right) {
  set_entry(n_, sep_recno, sep_key);
  std::memcpy(item(n_ + 1), right.item(0), static_cast<std::size_t>(right.n_ + 1) * item_size_);
  n_ += 1 + right.n_;
}

}  // namespace kd::ntx
