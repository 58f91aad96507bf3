/*
 * Tests NMEALoggerImpl against a PathManagerImpl built on a temporary config. File names are made
 * under data_dir/nmea_logs, and names that would leave that folder are refused. Each logger
 * appends one block to its file: a start line, dashes, one line per entry, dashes and an end line.
 * Further tests cover the error after close, a close racing a writer, and the escaping of line
 * breaks and the reading of notes. RawLogReader must give back each message as it was logged, skip
 * notes and still read logs that have no escaping.
 */
#include "acquisition/nmea_logger_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "acquisition/raw_log_reader.h"
#include "config/path_manager_impl.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // std::getline drops the LF but keeps a CR before it.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class NMEALoggerTest : public ::testing::Test {
 protected:
  test::TempDir root;
  // root is declared before pm, so the temporary config exists before PathManagerImpl reads it.
  PathManagerImpl pm{test::make_config(root)};
  fs::path log_dir() const { return fs::path(pm.get_data_dir()) / "nmea_logs"; }
};

TEST_F(NMEALoggerTest, ChoosesTheFileName) {
  struct Case {
    std::optional<std::string> given;
    std::string expected;  // a regular expression
  };
  // ".txt" is added unless already there, and blanks inside or around a name are kept. No name, an
  // empty name or blanks only give a date-time stamp name.
  const std::vector<Case> cases{
      {"race_1", "race_1\\.txt"},
      {"race_1.txt", "race_1\\.txt"},
      {" race A ", " race A \\.txt"},
      {"race_A_ais", "race_A_ais\\.txt"},
      {std::nullopt, "\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.txt"},
      {"", "\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.txt"},
      {" \t ", "\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.txt"},
  };
  for (const auto& c : cases) {
    NMEALoggerImpl logger(pm, c.given);
    EXPECT_TRUE(std::regex_match(logger.filename(), std::regex(c.expected))) << logger.filename();
    EXPECT_EQ(fs::path(logger.path()).parent_path(), log_dir());
    EXPECT_TRUE(fs::exists(log_dir() / logger.filename()));
    // Each logger is closed before the next one opens.
    logger.close();
  }
}

TEST_F(NMEALoggerTest, NamesThatWouldLeaveTheLogFolderAreRefused) {
  // Either slash, "." and "..", and an embedded NUL all throw.
  for (const std::string& name : std::vector<std::string>{"../escape", "a/b", "a\\b", ".", "..", std::string("a\0b", 3)}) {
    EXPECT_THROW(NMEALoggerImpl(pm, name), std::runtime_error) << name;
  }
  // A refused name leaves no file outside the log folder.
  EXPECT_FALSE(fs::exists(fs::path(pm.get_data_dir()) / "escape.txt"));
}

TEST_F(NMEALoggerTest, WritesBlocksOfHeaderEntriesTrailerAndAppendsAcrossConnections) {
  // Two loggers on the same name each append their own block to one file: 2 blocks of 6 lines give
  // 12.
  for (int block = 0; block < 2; ++block) {
    NMEALoggerImpl logger(pm, "race_A");
    // Leading blanks and the trailing CRLF are trimmed, and the entry is "HH:MM:SS - " plus the
    // message.
    const std::string entry = logger.log("  $IIVHW,245.1,T,,M,6.45,N*55\r\n");
    EXPECT_TRUE(std::regex_match(entry, std::regex(R"(\d{2}:\d{2}:\d{2} - \$IIVHW,245\.1,T,,M,6\.45,N\*55)"))) << entry;
    // Flushed at once: visible before the log closes.
    EXPECT_NE(test::read_file(logger.path()).find(entry + "\n"), std::string::npos);
    logger.log("$IIHDG,1\n$IIHDG,2");
    logger.close();
    // The second close adds no second trailer, as the count of 12 lines shows.
    logger.close();
  }
  const auto lines = lines_of(test::read_file(log_dir() / "race_A.txt"));
  ASSERT_EQ(lines.size(), 12u);
  const std::regex started(R"(NMEA Log - Started at \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  const std::regex ended(R"(NMEA Log - Ended at \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  const std::string dashes(51, '-');
  for (std::size_t b = 0; b < 2; ++b) {
    const std::size_t o = b * 6;
    EXPECT_TRUE(std::regex_match(lines[o], started)) << lines[o];
    EXPECT_EQ(lines[o + 1], dashes);
    EXPECT_TRUE(std::regex_match(lines[o + 2], std::regex(R"(\d{2}:\d{2}:\d{2} - \$IIVHW.*\*55)")));
    // A multi-line message is one entry, on one line.
    EXPECT_TRUE(std::regex_match(lines[o + 3], std::regex(R"(\d{2}:\d{2}:\d{2} - \\\$IIHDG,1\\n\$IIHDG,2)")))
        << lines[o + 3];
    EXPECT_EQ(lines[o + 4], dashes);
    EXPECT_TRUE(std::regex_match(lines[o + 5], ended)) << lines[o + 5];
  }
}

TEST_F(NMEALoggerTest, LogAfterCloseIsAnErrorAndWritesNothing) {
  NMEALoggerImpl logger(pm, "race_B");
  logger.close();
  const std::string before = test::read_file(logger.path());
  // Throws after close and leaves the file as it was.
  EXPECT_THROW(logger.log("$IIHDG,1"), std::runtime_error);
  EXPECT_EQ(test::read_file(logger.path()), before);
}

TEST_F(NMEALoggerTest, EntriesRacingWithCloseAreWholeAndBeforeTheTrailer) {
  NMEALoggerImpl logger(pm, "race_C");
  std::atomic<int> written{0}, refused{0};
  std::atomic<bool> started{false};
  std::thread writer([&] {
    // The loop stops at the first refused log.
    for (int i = 0; i < 100000; ++i) {
      try {
        logger.log("$IIHDG," + std::to_string(i) + ",,,,");
        ++written;
      } catch (const std::runtime_error&) {
        ++refused;
        break;
      }
      started = true;
    }
  });
  while (!started) std::this_thread::yield();
  logger.close();
  writer.join();
  const auto lines = lines_of(test::read_file(logger.path()));
  ASSERT_GE(lines.size(), 4u);
  // Every log that returned is in the file: its lines are the entries plus the 4 lines of header
  // and trailer, so no entry came after the trailer.
  EXPECT_EQ(static_cast<int>(lines.size()), written + 4);
  EXPECT_EQ(lines[lines.size() - 2], std::string(51, '-'));
  EXPECT_EQ(lines.back().rfind("NMEA Log - Ended at ", 0), 0u);
  // Each line between header and trailer is one whole entry, never a torn one.
  for (std::size_t i = 2; i + 2 < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(\d{2}:\d{2}:\d{2} - \$IIHDG,\d+,,,,)"))) << lines[i];
  }
}

TEST_F(NMEALoggerTest, AFolderThatCannotBeCreatedFailsTheCreation) {
  // A file standing where the log folder should be keeps the folder from being created.
  test::write_file(log_dir(), "a file where the folder should be");
  EXPECT_THROW(NMEALoggerImpl(pm, "race_D"), std::runtime_error);
}

// One message, one line: line breaks inside a message are escaped, and the reader gives back
// the message as it came, so a datagram can never forge lines of the log.
TEST_F(NMEALoggerTest, MessagesWithLineBreaksStayOneEntryAndReadBackAsTheyCame) {
  const std::vector<std::string> messages = {
      "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F",                          // as before: written as it came
      "$IIVHW,1*00\r\n$IIVWT,2*00",                                  // a packed datagram
      "$A*00\nNMEA Log - Started at 1999-01-01 00:00:00\n00:00:01 - $IIVHW,0,T,,M,66.6,N,0,K",
      "$A\\n is a backslash and an n",                              // no line break: as it came
      "$A\\r\n$B\\",                                               // both at once
      "\\s:peer*00\\$GPGGA",                                        // a leading backslash
      "$A\n\n\r\n$B",                                              // empty lines inside
  };
  std::string path;
  {
    NMEALoggerImpl logger(pm, std::string("escapes"));
    path = logger.path();
    for (const auto& m : messages) {
      const std::string entry = logger.log(m);
      EXPECT_EQ(entry.find_first_of("\r\n"), std::string::npos) << entry;
    }
    logger.close();
  }
  const auto file_lines = lines_of(test::read_file(path));
  // One line per message plus the 4 lines of header and trailer.
  ASSERT_EQ(file_lines.size(), 4 + messages.size());
  // substr(8) skips the "HH:MM:SS" stamp.
  EXPECT_EQ(file_lines[2].substr(8), " - " + messages[0]);
  // The packed datagram is marked with a leading backslash, and its CR LF is written as \r\n.
  EXPECT_EQ(file_lines[3].substr(8), " - \\$IIVHW,1*00\\r\\n$IIVWT,2*00");
  // With no real line break, the message is written as it came, without the leading backslash.
  EXPECT_EQ(file_lines[5].substr(8), " - " + messages[3]);

  RawLogReader reader(path);
  std::vector<std::string> read;
  while (auto e = reader.next()) read.push_back(e->message);
  EXPECT_EQ(read, messages);
  // All of it is one block, and no line is skipped.
  EXPECT_EQ(reader.blocks(), 1u);
  EXPECT_EQ(reader.skipped_lines(), 0u);
}

// Notes mark a gap in the stream (the source lost, then back): one line each, whatever text they
// quote, and not messages to whoever reads the log back.
TEST_F(NMEALoggerTest, NotesAreOneLineAndReadersSkipThem) {
  std::string path;
  {
    NMEALoggerImpl logger(pm, std::string("gap"));
    path = logger.path();
    logger.log("$IIVHW,1*00");
    // The leading blank is dropped, the CR and LF each become a space (two spaces before "reset"),
    // and the line ends at "reset".
    const std::string note = logger.note(" NMEA source lost: [Errno 104] Connection\r\nreset \xff");
    EXPECT_TRUE(std::regex_match(note, std::regex(R"(\d\d:\d\d:\d\d # NMEA source lost: \[Errno 104\] Connection  reset)"))) << note;
    logger.note("NMEA source back: tcp://127.0.0.1:10110");
    logger.log("$IIVHW,2*00");
    logger.close();
    EXPECT_THROW(logger.note("late"), std::runtime_error);
  }
  const auto file_lines = lines_of(test::read_file(path));
  // 2 header lines, 2 entries, 2 notes and 2 trailer lines.
  ASSERT_EQ(file_lines.size(), 8u);
  EXPECT_EQ(file_lines[4].substr(8), " # NMEA source back: tcp://127.0.0.1:10110");

  RawLogReader reader(path);
  std::vector<std::string> read;
  while (auto e = reader.next()) read.push_back(e->message);
  EXPECT_EQ(read, (std::vector<std::string>{"$IIVHW,1*00", "$IIVHW,2*00"}));
  // Notes are counted but never returned as messages.
  EXPECT_EQ(reader.notes(), 2u);
  EXPECT_EQ(reader.skipped_lines(), 0u);
}

// Logs written before escaping existed read as they always did: their entries start with "$" or
// "!", a literal backslash sequence is kept, and the later lines of a message are joined to it.
TEST(RawLogCompatibility, OldLogsReadUnchanged) {
  const std::string sep(51, '-');
  std::istringstream old("NMEA Log - Started at 2025-09-15 10:00:00\n" + sep +
                         "\n10:00:01 - $PXXX,a\\nb\\\\c\\r*00\n10:00:02 - $IIVHW,1*00\r\n$IIVWT,2*00\n" + sep +
                         "\nNMEA Log - Ended at 2025-09-15 10:00:03\n");
  RawLogReader reader(old);
  std::vector<std::string> read;
  while (auto e = reader.next()) read.push_back(e->message);
  // Without a leading backslash, "\n" and "\r" text is kept as it is. The "$IIVWT" line has no
  // stamp, so it is joined to the entry before it, whose CR getline kept.
  EXPECT_EQ(read, (std::vector<std::string>{"$PXXX,a\\nb\\\\c\\r*00", "$IIVHW,1*00\r\n$IIVWT,2*00"}));
}

}  // namespace
}  // namespace skv
