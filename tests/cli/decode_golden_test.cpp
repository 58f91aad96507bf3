// `decode nmea` and `decode ais` against output captured from an earlier, plainly written build of
// the decoders: every fixture, corpus and benchmark line, plus generated AIS messages of every
// type (random bits among them) and NMEA lines with awkward numbers and codes. Each line comes
// once with a fixed time stamp and, for the fixtures, once more without one; there the record
// takes the clock's time, which the expected output holds as "<now>".
//
// Any difference in a byte of the output or of the diagnostics fails, so the decoders and the
// JSON writer can be reworked for speed without changing what a user's pipeline receives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "core/local_time.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

using test::lines_of;

const std::string kDir = std::string(SKV_TEST_DATA_DIR) + "/cli/decode_golden/";
constexpr std::string_view kStampKey = "\"datetime_log\":\"";
constexpr std::string_view kNow = "<now>";

// Replaces the clock's stamp in `got` by the marker where `want` has the marker, after checking
// that the stamp is a well-formed time within the run.
std::string mask_clock_stamp(const std::string& got, const std::string& want, const std::string& earliest,
                             const std::string& latest) {
  const std::size_t at = want.find(std::string(kStampKey) + std::string(kNow));
  if (at == std::string::npos) return got;
  const std::size_t value = at + kStampKey.size();
  if (got.compare(0, value, want, 0, value) != 0 || got.size() < value + 27 || got[value + 26] != '"') return got;
  const std::string stamp = got.substr(value, 26);
  if (!parse_iso8601(stamp) || stamp < earliest || stamp > latest) return got;
  return got.substr(0, value) + std::string(kNow) + got.substr(value + 26);
}

class DecodeGolden : public ::testing::TestWithParam<std::string> {
 protected:
  test::TempDir dir_;
};

TEST_P(DecodeGolden, OutputAndDiagnosticsAreUnchanged) {
  const std::string kind = GetParam();
  const std::string input = test::read_file(kDir + "input.txt");
  const std::string earliest = format_datetime_us(now_local());
  const test::CliResult r = test::run_cli(dir_, {"decode", kind}, input);
  const std::string latest = format_datetime_us(now_local());
  ASSERT_EQ(r.code, 0) << r.err;

  const auto want = lines_of(test::read_file(kDir + kind + ".jsonl"));
  const auto got = lines_of(r.out);
  ASSERT_EQ(got.size(), want.size());
  int shown = 0;
  for (std::size_t i = 0; i < got.size() && shown < 10; ++i) {
    const std::string line = mask_clock_stamp(got[i], want[i], earliest, latest);
    if (line != want[i]) {
      ADD_FAILURE() << kind << " line " << i + 1 << "\n got: " << line << "\nwant: " << want[i];
      ++shown;
    }
  }
  EXPECT_EQ(r.out.back(), '\n');

  const std::string want_err = kind == "ais" ? test::read_file(kDir + "ais.err") : std::string();
  EXPECT_EQ(r.err, want_err);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodeGolden, ::testing::Values("nmea", "ais"));

// The input is read in blocks of about a megabyte: lines cut by a block's end, a line longer
// than a block, and output of several write blocks must come out as for a small input.
TEST(DecodeBlocks, LinesAcrossReadBlocksDecodeAsAlone) {
  const auto in_lines = lines_of(test::read_file(kDir + "input.txt"));
  const auto out_lines = lines_of(test::read_file(kDir + "nmea.jsonl"));
  // The first half of the golden input carries a fixed time stamp: its output does not depend on
  // when it runs, and NMEA lines decode independently of each other.
  std::size_t stamped = 0;
  while (stamped < in_lines.size() && in_lines[stamped].rfind("2025-09-15T18:41:43.123456 - ", 0) == 0) ++stamped;
  ASSERT_GT(stamped, 100u);
  std::string input, want;
  for (int copy = 0; copy < 40; ++copy) {
    for (std::size_t i = 0; i < stamped; ++i) {
      input += in_lines[i] + "\n";
      want += out_lines[i] + "\n";
    }
    if (copy == 20) {
      input += "$IIHDG," + std::string(3 << 19, '7') + "\n";  // 1.5 MB: one number too long to be one
      want += "null\n";
    }
  }
  input += "2025-09-15T18:41:43 - $IIHDG,5,,,,";  // the last line without a line end
  want += "{\"datetime_log\":\"2025-09-15 18:41:43.000000\",\"heading\":5.0,\"code\":\"$IIHDG\"}\n";
  ASSERT_GT(input.size(), 3u << 20);

  test::TempDir dir;
  const test::CliResult r = test::run_cli(dir, {"decode", "nmea"}, input);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), want.size());
  EXPECT_TRUE(r.out == want);
}

}  // namespace
}  // namespace skv
