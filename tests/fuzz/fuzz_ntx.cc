// Fuzzing the NTX reader and writer: the input is an index file. It is opened, walked
// both ways, sought, checked and changed; every outcome must be a Status, never a
// crash, a hang or a sanitizer report.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/record_store/ntx_index.h"

namespace {

// A temporary file holding the input, removed afterwards.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_ntx_XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    path_ = pattern;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Walks at most `limit` steps; a corrupt file ends the walk with a failure.
void walk(kd::NtxIndex& index, bool forward, int limit) {
  kd::NtxCursor cur;
  kd::Status s = forward ? index.first(cur) : index.last(cur);
  for (int i = 0; s.ok() && cur.valid() && i < limit; ++i) {
    kd::NtxEntry e;
    if (!index.entry(cur, e).ok()) return;
    s = forward ? index.next(cur) : index.prev(cur);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InputFile input(data, size);
  if (input.path().empty()) return 0;
  std::unique_ptr<kd::NtxIndex> index;
  if (!kd::NtxIndex::open(input.path(), "FUZZ.NTX", index).ok()) return 0;

  walk(*index, true, 5000);
  walk(*index, false, 5000);
  const auto key_size = static_cast<std::size_t>(index->key_size());
  // Keys made from the input itself, so that they fall among the file's own.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto key_at = [&](std::size_t at) {
    std::string key;
    for (std::size_t i = 0; i < key_size; ++i) key.push_back(bytes[(at + i) % bytes.size()]);
    return key;
  };
  kd::NtxCursor cur;
  bool found = false;
  for (const std::string& prefix : {std::string(), key_at(24), key_at(1024 + 12).substr(0, 3),
                                    std::string("\xFF\xFF"), key_at(0) + "longer"}) {
    if (index->seek(prefix, cur, found).ok() && cur.valid()) {
      kd::NtxEntry e;
      if (index->entry(cur, e).ok()) (void)index->find(e.key, e.recno, cur);
    }
  }
  (void)kd::ntx_seek_number(*index, 12, cur, found);
  (void)index->check();

  for (std::uint32_t i = 0; i < 24; ++i) {
    const kd::NtxEntry e{key_at(1024 + 12 + 7 * i), 1 + i % 5};
    if (!index->insert(e).ok()) break;
    if (i % 3 == 0 && !index->remove(e).ok()) break;
  }
  (void)index->check();
  walk(*index, true, 5000);
  return 0;
}
