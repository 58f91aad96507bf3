// Arbitrary bytes into the twa/tws text reader, as a file handed to the polar text import. Beyond
// "no crash, no undefined behaviour": a text of another shape is refused with std::runtime_error
// only, every row is a whole polar cell with finite numbers, and what it reads it writes back.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "polar/polar_grid.h"
#include "polar/model/polar_table.h"
#include "polar/polar_text_exchange.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  skv::RecordTable rows;
  skv::polar::SkippedCells skipped;
  try {
    rows = skv::polar::parse_polar_text(text, "J", &skipped);
  } catch (const std::runtime_error&) {
    return 0;
  }
  check(!skipped.describe().empty() == (skipped.total() > 0));
  for (std::size_t r = 0; r < rows.num_rows(); ++r) {
    for (const char* name : {skv::polar::kTwsBin, skv::polar::kTwaBin, skv::polar::kBoatSpeed}) {
      double v = 0;
      check(rows.column(name)->get_double(r, v) && std::isfinite(v));
    }
  }
  // The program's own text of what was read is read back whole.
  const std::string again = skv::polar::format_polar_text(rows, "J");
  check(again.empty() == (rows.num_rows() == 0));
  if (!again.empty()) {
    skv::polar::SkippedCells none;
    (void)skv::polar::parse_polar_text(again, "J", &none);
    check(none.total() == 0);
  }
  return 0;
}
