/*
 * Tests LineSplitter, which takes a byte stream in reads of any size and calls back once per
 * complete line with a flag telling whether the line was cut at the length limit. Lines end at CR,
 * LF or CRLF, even when a CRLF is split between reads, and blank lines are dropped. Random cuts of
 * one stream must give the same lines. A long line is cut once and the rest of it is dropped.
 * reset forgets the partial line.
 */
#include "acquisition/line_splitter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace skv::acquisition {
namespace {

struct Line {
  std::string text;
  bool cut;
  bool operator==(const Line& o) const { return text == o.text && cut == o.cut; }
};

// One splitter takes all the chunks, so a line or a CRLF left open at the end of one chunk carries
// into the next.
std::vector<Line> split(LineSplitter& s, const std::vector<std::string>& chunks) {
  std::vector<Line> out;
  for (const auto& c : chunks) s.feed(c, [&](std::string_view l, bool cut) { out.push_back({std::string(l), cut}); });
  return out;
}

// Expected lines that were not cut.
std::vector<Line> plain(std::initializer_list<const char*> texts) {
  std::vector<Line> out;
  for (const char* t : texts) out.push_back({t, false});
  return out;
}

TEST(LineSplitter, EndsLinesAtCrLfOrCrlfWhereverTheReadsAreCut) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Line> lines;
  } cases[] = {
      {"one read, three kinds of ends", {"$A\r\n$B\n$C\r$D\r\n"}, plain({"$A", "$B", "$C", "$D"})},
      {"CRLF split between reads", {"$A\r", "\n$B\r", "\n"}, plain({"$A", "$B"})},
      {"a line in many pieces", {"$G", "PGL", "L,1", "\r\n"}, plain({"$GPGLL,1"})},
      {"no end yet: nothing", {"$A\r\n$B"}, plain({"$A"})},
      {"blank separators are not lines", {"\r\n\r\n$A\n\n\r\r$B\r\n"}, plain({"$A", "$B"})},
      {"a lone CR then a line", {"$A\r", "$B\r\n"}, plain({"$A", "$B"})},
  };
  // In "CRLF split between reads" the LF opening the next read must not give an empty line. In "a
  // lone CR then a line" the CR alone ends $A.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineSplitter s;
    EXPECT_EQ(split(s, c.chunks), c.lines);
  }
}

// Whatever the pieces, the lines are the same: 2,000 lines with mixed ends, cut at random points.
TEST(LineSplitter, RandomPiecesGiveTheSameLines) {
  // A fixed seed makes a failing pass repeat.
  std::mt19937 rng(7);
  const char* ends[] = {"\r\n", "\n", "\r"};
  std::string stream;
  std::vector<Line> expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line = "$IIVHW," + std::to_string(i) + ",T,,M,6.42,N,11.89,K*5F";
    stream += line + ends[rng() % 3];
    expected.push_back({line, false});
  }
  for (int pass = 0; pass < 20; ++pass) {
    LineSplitter s;
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size();) {
      // Pieces of 1 to 97 bytes, so cuts fall inside lines and between the CR and LF of a pair.
      const std::size_t n = 1 + rng() % 97;
      chunks.push_back(stream.substr(at, n));
      at += n;
    }
    ASSERT_EQ(split(s, chunks), expected) << "pass " << pass;
    // Nothing is held even when the stream ends on a lone CR, so a CR does not wait for an LF.
    EXPECT_EQ(s.pending_bytes(), 0u);
  }
}

TEST(LineSplitter, CutsALongLineOnceAndDropsItsRest) {
  // A limit of 8 bytes per line.
  LineSplitter s(8);
  // Exactly the limit is whole; one more byte is cut, in one read or across reads, and the rest of
  // that line is dropped up to its end, wherever that end comes.
  EXPECT_EQ(split(s, {"12345678\n"}), plain({"12345678"}));
  // With 12 bytes, the first 8 come out cut, "9abc" is dropped through its CRLF, and "ok" follows
  // whole.
  EXPECT_EQ(split(s, {"123456789abc\r\nok\n"}), (std::vector<Line>{{"12345678", true}, {"ok", false}}));
  EXPECT_EQ(split(s, {"1234", "5678", "9", "abcdef", "ghi\r", "\nnext\n"}),
            (std::vector<Line>{{"12345678", true}, {"next", false}}));
  // The ninth byte makes the cut, and the LF in the next read only ends the dropping, giving no
  // extra line.
  EXPECT_EQ(split(s, {"123456789", "\n"}), (std::vector<Line>{{"12345678", true}}));
  // One cut for each of the three long lines above.
  EXPECT_EQ(s.cut_lines(), 3u);
  EXPECT_EQ(s.pending_bytes(), 0u);

  // A stream that never ends a line holds no more than the limit.
  LineSplitter endless(8192);
  const std::string junk(1000, 'x');
  std::size_t lines = 0;
  // 100 reads of 1,000 'x' make 100,000 bytes with no line end. Exactly one 8,192-byte piece comes
  // out, and the bytes after it are dropped, not held.
  for (int i = 0; i < 100; ++i) endless.feed(junk, [&](std::string_view l, bool) { lines += l.size() == 8192; });
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(endless.cut_lines(), 1u);
  EXPECT_EQ(endless.pending_bytes(), 0u);
}

TEST(LineSplitter, ResetForgetsThePartialLineOfALostConnection) {
  LineSplitter s;
  // "$B-half" is left pending here.
  EXPECT_EQ(split(s, {"$A\n$B-half"}), plain({"$A"}));
  s.reset();
  // Without the reset the pending half would join the new text as "$B-half$C".
  EXPECT_EQ(split(s, {"$C\n"}), plain({"$C"}));
}

}  // namespace
}  // namespace skv::acquisition
