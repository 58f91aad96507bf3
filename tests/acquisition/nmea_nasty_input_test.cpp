// Replays hostile and malformed inputs through the decoder: none may crash it, and whatever it
// returns must be a well-formed record (finite reals, a 26-character stamp, valid UTF-8 text).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/utf8_text.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

const std::filesystem::path kCorpus = std::filesystem::path(SKV_TEST_DATA_DIR) / "acquisition" / "nmea_corpus";

// Empty string when the record is sound, else what is wrong with it.
std::string record_fault(const Record& r) {
  if (r.size() < 3) return "fewer than three columns";
  if (r.fields().front().first != "datetime_log") return "datetime_log is not first";
  for (const auto& [name, v] : r) {
    if (name == "datetime_log") {
      if (!v.is_text() || v.as_text().size() != 26) return "bad datetime_log";
    } else if (name == "code") {
      if (!v.is_text() || !acquisition::is_valid_utf8(v.as_text())) return "code is not valid UTF-8 text";
    } else if (v.is_double()) {
      if (!std::isfinite(v.as_double())) return "non-finite " + name;
    } else if (!v.is_null()) {
      return "unexpected kind in " + name;
    }
  }
  return {};
}

void check_input(NMEA1083ParserImpl& parser, const std::string& input, const std::string& label) {
  const auto rec = parser.parse_line(input);
  const RecordTable table = parser.process_data(input);
  if (!rec) {
    EXPECT_EQ(table.num_columns(), 0u) << label;
    EXPECT_EQ(table.num_rows(), 0u) << label;
    return;
  }
  EXPECT_EQ(record_fault(*rec), "") << label;
  // The table is the record's one-row table (stamps aside: each call reads the clock).
  RecordTable got = table, want = RecordTable::from_record(*rec);
  got.drop_column("datetime_log");
  want.drop_column("datetime_log");
  EXPECT_EQ(table.num_rows(), 1u) << label;
  EXPECT_EQ(table.column_names(), rec->column_names()) << label;
  EXPECT_TRUE(got == want) << label;
}

// Every valid_*.txt decodes; every other file is hostile, and decodes only where listed here (a
// text that still carries a sentence the decoder knows). A file missing from the corpus or new
// to it fails by name, so one file's outcome can never hide behind another's.
TEST(NMEANastyInput, CorpusFilesDecodeSafely) {
  ASSERT_TRUE(std::filesystem::is_directory(kCorpus)) << kCorpus;
  const std::map<std::string, bool> hostile_decodes{
      // A sentence the decoder knows survives the hostile part.
      {"dash_sep_not_iso.txt", true}, {"invalid_utf8_code.txt", true}, {"iso_prefix.txt", true},
      {"mwd_short.txt", true}, {"nul_in_code.txt", true}, {"star_first.txt", true},
      // Nothing usable.
      {"commas_4k.txt", false}, {"commas_only.txt", false}, {"empty.txt", false},
      {"gll_short_fields.txt", false}, {"hex.txt", false}, {"huge_numbers.txt", false},
      {"infinity_xdr.txt", false}, {"invalid_utf8_fields.txt", false}, {"lone_dollar.txt", false},
      {"many_dollars.txt", false}, {"nan_inf.txt", false}, {"nul_bytes.txt", false}, {"star_only.txt", false},
      {"xdr_many_groups.txt", false},
  };
  NMEA1083ParserImpl parser;
  std::set<std::string> seen;
  std::size_t valid = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    const std::string name = entry.path().filename().string();
    const std::string input = test::read_file(entry.path());
    seen.insert(name);
    check_input(parser, input, name);
    const bool decodes = parser.parse_line(input).has_value();
    if (name.rfind("valid_", 0) == 0) {
      ++valid;
      EXPECT_TRUE(decodes) << name << " is a valid sentence and must decode";
    } else if (auto it = hostile_decodes.find(name); it != hostile_decodes.end()) {
      EXPECT_EQ(decodes, it->second) << name;
    } else {
      ADD_FAILURE() << name << ": a new hostile file; say in the table whether it decodes";
    }
  }
  EXPECT_GE(valid, 14u);
  for (const auto& [name, decodes] : hostile_decodes) EXPECT_TRUE(seen.count(name)) << name << " is missing from the corpus";
}

TEST(NMEANastyInput, SpecificHostileInputsYieldNothingOrSoundRecords) {
  NMEA1083ParserImpl parser;
  struct Case {
    std::string label;
    std::string input;
    bool decodes;
  };
  const std::vector<Case> cases{
      {"empty", "", false},
      {"lone dollar", "$", false},
      {"star first", "*$IIHDG,1", true},  // the '*' before '$' is dropped with the leading text
      {"star right after dollar", "$*IIHDG,1", false},
      {"4 KB of commas after a code", "$IIXDR" + std::string(4090, ','), false},
      {"4 KB of commas", std::string(4096, ','), false},
      {"NUL inside a number", std::string("$IIHDG,1\0", 9) + "2,,,,", false},
      {"NUL in the code", std::string("$II\0HDG,1,,,,", 13), true},
      {"invalid UTF-8 in the code", "$\xff\xfeHDG,7,,,,", true},
      {"invalid UTF-8 in a number", "$IIHDG,\xc3\x28,,,,", false},
      {"huge number", "$IIHDG,1e999,,,,", false},
      {"500 nines", "$IIHDG," + std::string(500, '9'), false},
      {"nan", "$IIHDG,nan", false},
      {"inf", "$IIHDG,inf", false},
      {"gll with a non-finite minutes part", "$GPGLL,49inf,N,12311.12,W,0,A", false},
  };
  for (const auto& c : cases) {
    check_input(parser, c.input, c.label);
    EXPECT_EQ(parser.parse_line(c.input).has_value(), c.decodes) << c.label;
  }
  const auto code = parser.parse_line("$\xff\xfeHDG,7,,,,");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->get("code").as_text(), "$HDG");
}

// Deterministic mutations of the corpus (byte flips, insertions of separators and number-like
// text, truncations): a cheap stand-in for the fuzzer that runs in every test pass.
TEST(NMEANastyInput, DeterministicMutationsDecodeSafely) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) seeds.push_back(test::read_file(entry.path()));
  ASSERT_FALSE(seeds.empty());
  const std::vector<std::string> tokens{",", "*", "$", " - ", "nan", "inf", "1e999", "-", ".", "e", "A", "T", "N",
                                        "L", "ROLL", "PITCH", "D", std::string(1, '\0'), "\xff", "\xe2\x82", "9999999"};
  std::mt19937 rng(20250915);
  NMEA1083ParserImpl parser;
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0:
          if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256);
          break;
        case 1:
          s.insert(pos, tokens[rng() % tokens.size()]);
          break;
        case 2:
          s.resize(pos);
          break;
        default:
          if (pos < s.size()) s.erase(pos, 1 + rng() % 3);
          break;
      }
    }
    check_input(parser, s, "mutation " + std::to_string(i));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace skv
