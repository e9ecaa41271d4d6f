/*
 * Matches each added entry against the keys of the entries added before it, and keeps, per entry
 * number, its position, the group's first entry it joined and how it matched. Keys is a hash table
 * from name or telephone keys to the entry that first had them; add looks a key up, appends to the
 * three per-entry vectors, then inserts the entry's own keys. name_group marks a group's first
 * entry as named and stores its title. write_groups gathers each named group's members from
 * joined_ and prints one line per group. add must not follow stop_matching, since it uses keys_.
 */
#include "tools/interchange/duplicates.h"

#include <functional>
#include <optional>
#include <ostream>
#include <unordered_map>

namespace kd::interchange {
namespace {

// Bit flags in how_: a duplicate's byte says how it matched, while a group's first entry gathers
// the ways of all its imported duplicates, plus kNamed.
constexpr std::uint8_t kByName = 1;
constexpr std::uint8_t kByPhone = 2;
constexpr std::uint8_t kNamed = 4;  // on a group's first entry: the group has its name

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // For {3, 5, 9}: i = 1 adds ", " and i = 2 (the last) adds " and ", giving "3, 5 and 9".
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace

// Keys to entries: an open-addressed table of slots into chunks of key bytes (a name's
// folded bytes hold '|', telephone digits do not, so the two share it).
class Duplicates::Keys {
 public:
  std::optional<std::uint32_t> find(std::string_view key) const {
    // With no slots, mask() would wrap around, so an empty table answers at once.
    if (slots_.empty()) return std::nullopt;
    // Linear probing from the hash until an empty slot; insert keeps the table at most three
    // quarters full, so an empty slot is always reached.
    for (std::size_t i = hash(key) & mask(); slots_[i].entry != kEmpty; i = (i + 1) & mask()) {
      if (bytes(slots_[i]) == key) return slots_[i].entry;
    }
    return std::nullopt;
  }

  // Adds `key` for `entry` unless the key is there already.
  void insert(std::string_view key, std::uint32_t entry) {
    // Grows before the table passes 3/4: the first insert makes 1024 slots; with 1024 slots, 768
    // keys fit, and the 769th (769 * 4 = 3076 > 3072) doubles the table to 2048.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t i = hash(key) & mask();
    for (; slots_[i].entry != kEmpty; i = (i + 1) & mask()) {
      // A key already present keeps its earlier entry, so matches always point at the first entry
      // that had it.
      if (bytes(slots_[i]) == key) return;
    }
    slots_[i] = {store(key), static_cast<std::uint32_t>(key.size()), entry};
    ++used_;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  struct Slot {
    // A 1 MiB chunk size, so the offset is `at % kChunkBytes` and the chunk is `at / kChunkBytes`.
    std::uint64_t at = 0;  // chunk * kChunkBytes + offset
    std::uint32_t size = 0;
    std::uint32_t entry = kEmpty;
  };

  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::size_t mask() const { return slots_.size() - 1; }

  std::string_view bytes(const Slot& s) const {
    return std::string_view(chunks_[s.at / kChunkBytes]).substr(s.at % kChunkBytes, s.size);
  }

  // Copies the key's bytes into the chunks, which never move once written.
  std::uint64_t store(std::string_view key) {
    // A key that would overrun the last chunk starts a new one; a key longer than kChunkBytes gets
    // a chunk of its own at offset 0, which the next key never shares.
    if (chunks_.empty() || chunks_.back().size() + key.size() > kChunkBytes) {
      chunks_.emplace_back().reserve(std::max(kChunkBytes, key.size()));
    }
    std::string& chunk = chunks_.back();
    const std::uint64_t at = (chunks_.size() - 1) * kChunkBytes + chunk.size();
    chunk.append(key);
    return at;
  }

  void grow() {
    // Only slots are rehashed, from the bytes they point at; the key bytes stay in their chunks,
    // and keys are distinct, so no equality check is needed.
    std::vector<Slot> old(std::max<std::size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.entry == kEmpty) continue;
      std::size_t i = hash(bytes(s)) & mask();
      while (slots_[i].entry != kEmpty) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::string> chunks_;
};

Duplicates::Duplicates() : keys_(std::make_unique<Keys>()) {}
Duplicates::~Duplicates() = default;

// Chains are at most one step long because add joins to first_of(match), but the loop follows any
// length.
std::uint32_t Duplicates::first_of(std::uint32_t entry) const {
  while (joined_[entry] != entry) entry = joined_[entry];
  return entry;
}

bool Duplicates::add(Position where, const MatchKeys& keys, bool match_if_duplicate,
                     bool& new_group) {
  const auto entry = static_cast<std::uint32_t>(where_.size());
  std::optional<std::uint32_t> match;
  std::uint8_t how = 0;
  // The name is tried first, then each telephone in order; the first hit decides the match and its
  // kind.
  if (!keys.name.empty()) {
    match = keys_->find(keys.name);
    if (match) how = kByName;
  }
  for (int n = 0; n < keys.phone_count && !match; ++n) {
    match = keys_->find(keys.phones[static_cast<std::size_t>(n)]);
    if (match) how = kByPhone;
  }
  where_.push_back(where);
  // Joined straight to its group's first entry, so that no chain grows.
  joined_.push_back(match ? first_of(*match) : entry);
  how_.push_back(how);
  new_group = false;
  // Only imported entries count as duplicates. A book entry that matches is still joined to its
  // group but is not counted.
  if (match && where.file != 0) {
    ++duplicates_;
    const std::uint32_t first = joined_.back();
    // True until name_group marks the group, so if the caller does not name it, the next duplicate
    // of that group also reports a new group.
    new_group = (how_[first] & kNamed) == 0;
    how_[first] |= how;
  }
  // A match joined through one of these keys later goes to this entry's group, which is the same
  // group.
  if (!match || match_if_duplicate) {
    if (!keys.name.empty()) keys_->insert(keys.name, entry);
    for (int n = 0; n < keys.phone_count; ++n) {
      keys_->insert(keys.phones[static_cast<std::size_t>(n)], entry);
    }
  }
  return match.has_value();
}

void Duplicates::stop_matching() { keys_.reset(); }

void Duplicates::name_group(std::string title) {
  // Names the group of the entry added last, so it must follow the add that reported new_group.
  const std::uint32_t first = first_of(joined_.back());
  how_[first] |= kNamed;
  group_names_.emplace_back(first, std::move(title));
}

void Duplicates::write_groups(std::ostream& out, const std::vector<std::string>& files) const {
  std::unordered_map<std::uint32_t, std::size_t> group_of;
  for (std::size_t g = 0; g < group_names_.size(); ++g) group_of[group_names_[g].first] = g;
  std::vector<std::vector<std::uint32_t>> members(group_names_.size());
  // Entries are scanned in number order, which is book first, then each file in read order. This
  // lets the runs at 187 have one run per file, in order.
  for (std::uint32_t e = 0; e < where_.size(); ++e) {
    if (const auto it = group_of.find(joined_[e]); it != group_of.end()) {
      members[it->second].push_back(e);
    }
  }
  for (std::size_t g = 0; g < group_names_.size(); ++g) {
    // The entries by where they are: the book's, then each file's, in order.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> places;
    for (std::uint32_t e : members[g]) {
      const Position& p = where_[e];
      if (places.empty() || places.back().first != p.file) places.push_back({p.file, {}});
      places.back().second.push_back(p.number);
    }
    std::string line = "  " + group_names_[g].second + ": ";
    for (std::size_t i = 0; i < places.size(); ++i) {
      const auto& [file, numbers] = places[i];
      if (i > 0) line += "; ";
      const bool one = numbers.size() == 1;
      if (file == 0) {
        line += (one ? "entry " : "entries ") + listed(numbers) + " of the book";
      } else {
        line += files[file - 1] + (one ? " line " : " lines ") + listed(numbers);
      }
    }
    // For example, only kByPhone gives " (the same telephone number)", and both bits give the
    // combined wording.
    const std::uint8_t how = how_[group_names_[g].first];
    line += (how & kByName) == 0    ? " (the same telephone number)"
            : (how & kByPhone) == 0 ? " (the same name and company)"
                                    : " (the same name and company, or telephone number)";
    out << line << '\n';
  }
}

}  // namespace kd::interchange
