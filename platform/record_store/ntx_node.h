#pragma once

#include <cstdint>
#include <vector>

#include "platform/record_store/ntx_page.h"

// A working copy of one B-tree page, for changes: the n entries and the rightmost pointer
// as n + 1 items in entry order (left offset, record number, key), with room for one
// entry over max while a page is being split. encode() writes the page with slot i
// holding entry i.
namespace kd::ntx {

class Node {
 public:
  explicit Node(const Layout& layout);

  void load(const PageRef& page);
  void encode(std::uint8_t* page) const;  // kPageSize bytes
  // An empty page whose rightmost pointer is `left` (0: an empty leaf).
  void reset(std::uint32_t left = 0);

  int n() const { return n_; }
  std::uint32_t left(int i) const { return get32(item(i)); }
  std::uint32_t recno(int i) const { return get32(item(i) + 4); }
  const std::uint8_t* key(int i) const { return item(i) + 8; }
  void set_left(int i, std::uint32_t left) { put32(item(i), left); }
  // Puts a record number and key into entry i, keeping its left offset.
  void set_entry(int i, std::uint32_t recno, const std::uint8_t* key);

  // Inserts a whole item before item i (0 <= i <= n).
  void insert(int i, std::uint32_t left, std::uint32_t recno, const std::uint8_t* key);
  // Removes item i (0 <= i <= n), closing the gap; removing item n makes item n - 1 the
  // rightmost pointer, which only suits a leaf.
  void erase(int i);
  // Keeps entries 0..h-1; entry h's left offset becomes the rightmost pointer.
  void truncate(int h);
  // Appends an entry after the last one: it takes the old rightmost pointer as its left
  // offset and `right` becomes the new rightmost pointer.
  void push_back(std::uint32_t recno, const std::uint8_t* key, std::uint32_t right);
  // Moves the upper half of an overfull page into `right` (entries n/2+1.. and the
  // rightmost pointer) and keeps entries 0..n/2-1; entry n/2 goes into `sep_recno` and
  // `sep_key` (item size - 8 bytes), its left offset becoming this page's rightmost.
  void split(Node& right, std::uint32_t& sep_recno, std::vector<std::uint8_t>& sep_key);
  // Joins `right` after this page with the separator between them: the result holds
  // n + 1 + right.n entries.
  void merge(std::uint32_t sep_recno, const std::uint8_t* sep_key, const Node& right);

 private:
  std::uint8_t* item(int i) { return items_.data() + static_cast<std::size_t>(i) * item_size_; }
  const std::uint8_t* item(int i) const {
    return items_.data() + static_cast<std::size_t>(i) * item_size_;
  }

  Layout layout_;
  std::size_t item_size_;
  int n_ = 0;
  std::vector<std::uint8_t> items_;  // (max + 2) items
};

}  // namespace kd::ntx
