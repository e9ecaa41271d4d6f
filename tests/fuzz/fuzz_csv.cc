// libFuzzer target: the csv reader on any bytes (see interchange_fuzz.h).
#include "tests/fuzz/interchange_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kd::interchange::fuzz_reader(kd::interchange::Format::kCsv, data, size);
}
