/*
 * RawLogReader turns a raw NMEA log, read from a stream or a file, into entries. Each entry has
 * its message, its 0-based block, its 1-based line in the whole text, and a date when one can be
 * known. read_text drains next() until it returns nothing and only then reads the blocks() and
 * skipped_lines() counters. The cases cover block headers and trailers, dating across midnight,
 * messages spanning several lines, notes about the stream, Windows line ends and damaged logs.
 */
#include "acquisition/raw_log_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace skv {
namespace {

const std::string kSep(51, '-');

// The entries read, plus the counters taken after the last next().
struct Read {
  std::vector<RawLogEntry> entries;
  std::size_t blocks = 0, skipped = 0;
};

Read read_text(const std::string& text) {
  std::istringstream in(text);
  RawLogReader reader(in);
  Read r;
  while (auto e = reader.next()) r.entries.push_back(*e);
  // Read after next() has returned nothing, so the counts cover the whole text.
  r.blocks = reader.blocks();
  r.skipped = reader.skipped_lines();
  return r;
}

// An entry whose date cannot be known has no time and shows as "undated".
std::string when(const RawLogEntry& e) { return e.time ? format_datetime(*e.time) : "undated"; }

std::string header(const std::string& at) { return "NMEA Log - Started at " + at + "\n" + kSep + "\n"; }
std::string trailer(const std::string& at) { return kSep + "\nNMEA Log - Ended at " + at + "\n"; }

TEST(RawLogReader, ReadsBlocksOfEntriesBetweenHeaderAndTrailer) {
  const Read r = read_text(header("2025-09-15 18:41:43") + "18:41:44 - $IIVHW,1\n18:41:45 - !AIVDM,x\n" +
                           trailer("2025-09-15 18:41:46") + header("2025-09-16 08:00:00") + "08:00:01 - $IIHDG,2\n" +
                           trailer("2025-09-16 08:00:02"));
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].message, "$IIVHW,1");
  EXPECT_EQ(r.entries[1].message, "!AIVDM,x");
  EXPECT_EQ(when(r.entries[0]), "2025-09-15 18:41:44");
  EXPECT_EQ(when(r.entries[2]), "2025-09-16 08:00:01");
  EXPECT_EQ(r.entries[0].block, 0u);
  EXPECT_EQ(r.entries[2].block, 1u);
  EXPECT_EQ(r.entries[2].line, 9u);
  EXPECT_EQ(r.blocks, 2u);
  EXPECT_EQ(r.skipped, 0u);
}

// The date of each entry: the header's date, moved on by each midnight the clock passes.
TEST(RawLogReader, DatesEntriesAcrossMidnightAndClockAdjustments) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  // A step from 23:59 to 00:00 moves the date on, even between the header and the first entry.
  // Steps back of an hour or of a few seconds keep the date. A new header restarts from its own
  // date.
  const std::vector<Case> cases = {
      {"midnight after entries", header("2025-09-15 23:59:50") + "23:59:58 - a\n00:00:01 - b\n00:00:01 - c\n",
       {"2025-09-15 23:59:58", "2025-09-16 00:00:01", "2025-09-16 00:00:01"}},
      {"midnight between header and first entry", header("2025-09-15 23:59:50") + "00:00:02 - a\n",
       {"2025-09-16 00:00:02"}},
      {"two midnights in one block", header("2025-12-31 22:00:00") + "23:00:00 - a\n01:00:00 - b\n23:30:00 - c\n00:30:00 - d\n",
       {"2025-12-31 23:00:00", "2026-01-01 01:00:00", "2026-01-01 23:30:00", "2026-01-02 00:30:00"}},
      {"clock set back an hour (summer time ends)", header("2025-10-26 02:30:00") + "02:59:59 - a\n02:00:00 - b\n02:30:00 - c\n",
       {"2025-10-26 02:59:59", "2025-10-26 02:00:00", "2025-10-26 02:30:00"}},
      {"clock set back a few seconds", header("2025-09-15 12:00:00") + "12:00:05 - a\n12:00:03 - b\n",
       {"2025-09-15 12:00:05", "2025-09-15 12:00:03"}},
      {"new block resets the day", header("2025-09-15 23:59:00") + "00:00:01 - a\n" + header("2025-09-15 23:59:30") + "23:59:31 - b\n",
       {"2025-09-16 00:00:01", "2025-09-15 23:59:31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_text(c.text);
    std::vector<std::string> got;
    for (const auto& e : r.entries) got.push_back(when(e));
    EXPECT_EQ(got, c.expected);
  }
}

// Lines without a clock, empty ones included, join the open entry with "\n". The separator ends
// the last entry.
TEST(RawLogReader, JoinsTheLinesOfAMultiLineMessage) {
  const Read r = read_text(header("2025-09-15 10:00:00") + "10:00:01 - $IIHDG,1*00\n$IIROT,2*00\n\nthird\n" +
                           "10:00:02 - $IIVHW,3\n" + trailer("2025-09-15 10:00:03"));
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].message, "$IIHDG,1*00\n$IIROT,2*00\n\nthird");
  EXPECT_EQ(r.entries[1].message, "$IIVHW,3");
  EXPECT_EQ(r.skipped, 0u);
}

// A note ends the entry before it (an old multi-line one included), is no message, and its clock
// counts for midnight.
TEST(RawLogReader, SkipsNotesAboutTheStream) {
  // The note after "$A2" closes that entry. The 00:00:05 note carries the date to the 16th, so $B
  // is dated then. Three note lines are counted, the bare "23:59:59 #" included, and none is
  // skipped.
  std::istringstream in(header("2025-09-15 23:59:50") + "23:59:51 - $A\n$A2\n23:59:58 # NMEA source lost: x, retrying\n" +
                        "00:00:05 # NMEA source back: tcp://h:1\n00:00:06 - $B\n23:59:59 #\n" + trailer("2025-09-16 00:00:07"));
  RawLogReader reader(in);
  std::vector<std::string> got;
  while (auto e = reader.next()) got.push_back(e->message + "@" + when(*e));
  EXPECT_EQ(got, (std::vector<std::string>{"$A\n$A2@2025-09-15 23:59:51", "$B@2025-09-16 00:00:06"}));
  EXPECT_EQ(reader.notes(), 3u);
  EXPECT_EQ(reader.skipped_lines(), 0u);
}

TEST(RawLogReader, ReadsWindowsLineEndsAndEmptyMessages) {
  // Carriage returns are dropped. "10:00:02 - " still makes an entry, with an empty message.
  const Read r = read_text("NMEA Log - Started at 2025-09-15 10:00:00\r\n" + kSep + "\r\n10:00:01 - $A\r\n10:00:02 - \r\n" +
                           kSep + "\r\nNMEA Log - Ended at 2025-09-15 10:00:03\r\n");
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].message, "$A");
  EXPECT_EQ(r.entries[1].message, "");
  EXPECT_EQ(when(r.entries[0]), "2025-09-15 10:00:01");
}

// Damaged logs: what can be read is read, what cannot be dated says so, the rest is counted.
TEST(RawLogReader, KeepsWhatItCanOfDamagedLogs) {
  // The trace: "stray text" comes before any entry and is skipped. $A has no header, so it is
  // undated in block 0. The trailer ends that block, and $B starts undated block 1. The header
  // "yesterday" cannot be read, so block 2 is undated. "9:00:00", with a one-digit hour, is no
  // clock and comes before any entry of block 3, so it is skipped.
  const Read r = read_text("stray text\n10:00:01 - $A\n" + trailer("2025-09-15 10:00:03") + "10:00:04 - $B\n" +
                           "NMEA Log - Started at yesterday\n" + kSep + "\n10:00:05 - $C\n25:00:00 - $D\n" +
                           header("2025-09-15 11:00:00") + "9:00:00 - $E\n11:00:01 - $F\n");
  std::vector<std::string> got;
  for (const auto& e : r.entries) got.push_back(e.message + "@" + when(e) + "#" + std::to_string(e.block));
  // "25:00:00 - $D" is no clock: it is read as the second line of the entry before it.
  EXPECT_EQ(got, (std::vector<std::string>{"$A@undated#0", "$B@undated#1", "$C\n25:00:00 - $D@undated#2",
                                           "$F@2025-09-15 11:00:01#3"}));
  EXPECT_EQ(r.skipped, 2u);  // "stray text" and "9:00:00 - $E" (before any entry of its block)
}

// Opening a missing file does not throw. The reader reports it through is_open() and open_error()
// and yields no entry.
TEST(RawLogReader, ReportsAFileThatCannotBeOpened) {
  test::TempDir dir;
  RawLogReader reader(dir.file("missing.txt"));
  EXPECT_FALSE(reader.is_open());
  EXPECT_FALSE(reader.open_error().empty());
  EXPECT_FALSE(reader.next().has_value());
}

}  // namespace
}  // namespace skv
