/*
 * Reads a range of a file in blocks, keeping one read always ahead. The constructor starts the
 * first read; each next() takes that read's result, switches filling_ to the other buffer, starts
 * the following read there and hands out the finished buffer. Because the two buffers alternate, a
 * block handed out is not reused until the next call.
 */
#include "platform/record_store/block_reader.h"

#include <algorithm>
#include <utility>

#include "platform/record_store/file_io.h"

namespace kd {

BlockReader::BlockReader(int fd, std::uint64_t offset, std::uint64_t length, std::size_t block_size,
                         std::string operation, std::string display)
    : fd_(fd),
      next_offset_(offset),
      end_(offset + length),
      block_size_(std::max<std::size_t>(block_size, 1)),
      operation_(std::move(operation)),
      display_(std::move(display)) {
  read_ahead();
}

BlockReader::~BlockReader() {
  // The task writes into buffers_ and reads members, so it must end before they are destroyed.
  if (in_flight_.valid()) in_flight_.wait();
}

void BlockReader::read_ahead() {
  // No read starts here; get() has already made in_flight_ invalid, so the next call returns an
  // empty block.
  if (next_offset_ >= end_) return;
  std::string& buffer = buffers_[filling_];
  buffer.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, end_ - next_offset_)));
  in_flight_ = std::async(std::launch::async, [this, &buffer, offset = next_offset_] {
    return read_at(fd_, buffer.data(), buffer.size(), offset, operation_, display_);
  });
  next_offset_ += buffer.size();
}

Status BlockReader::next(std::span<char>& block) {
  block = {};
  if (!in_flight_.valid()) return Status::Ok();
  Status s = in_flight_.get();
  if (!s.ok()) return s;
  std::string& ready = buffers_[filling_];
  filling_ = 1 - filling_;
  read_ahead();
  block = std::span<char>(ready.data(), ready.size());
  return Status::Ok();
}

}  // namespace kd
