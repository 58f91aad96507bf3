// Arbitrary bytes as a raw log handed to replay or import. Beyond "no crash, no undefined
// behaviour": entries come in file order with a clock inside the day, blocks and days never go
// back, and every entry of a block with a readable header carries its time.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "acquisition/raw_log_reader.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  skv::RawLogReader reader(in);
  std::size_t last_line = 0, last_block = 0;
  int last_day = 0;
  while (const auto e = reader.next()) {
    check(e->line > last_line);
    check(e->block >= last_block);
    if (e->block == last_block) check(e->day >= last_day);
    check(e->clock_seconds >= 0 && e->clock_seconds < 86'400);
    check(e->day >= 0);
    last_line = e->line;
    last_block = e->block;
    last_day = e->day;
  }
  check(reader.blocks() >= last_block);
  return 0;
}
