#pragma once
// The write-ahead journal beside a table file: "<name>.journal" next to "<name>.parquet".
//
// Rows wait in the write-behind queue for seconds before they reach their Parquet file; a crash
// in that time would lose them. Each submission is therefore first appended here (one entry,
// written at once with write(2), forced to disk by a background thread), and replayed into the
// table by whoever opens it next after a crash. Every merge into the table records, in the
// Parquet file's key/value metadata, the sequence number of the last entry it holds; the journal
// is then cut down to the entries after it.
//
// File layout (little-endian):
//   header, 32 bytes: "SKVJRNL\0" | u32 version (1) | u32 0 | u64 base sequence | u32 CRC-32C of
//                     the 24 bytes before | u32 0
//   entry:            u32 "SKVE" | u32 payload bytes | u64 sequence | payload | u32 CRC-32C of
//                     length, sequence and payload
//   payload:          u32 rows | u32 columns | per column: u16 name bytes, name, u8 kind (Value
//                     kinds: null, int64, double, text, timestamp, bool), then unless null one
//                     validity byte per row and the valid cells (8-byte integers and reals,
//                     u32-length-prefixed texts, one byte per bool)
// Sequence numbers grow by one per entry and never restart for a table: the base of an emptied
// journal keeps the last one. A reader stops at the first entry that is cut short or fails its
// checksum (a write torn by a power loss); everything before it is used.
//
// Ownership: the process that has a journal open holds an exclusive flock(2) on it for as long,
// so no other process replays (and truncates) a journal that a live writer is appending to.
//
// Not thread-safe: the write-behind appender serialises every use of one journal. Only the
// descriptor handed out by file() may be used from another thread (fdatasync).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record_table.h"

namespace skv {

// A file descriptor closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// CRC-32C (Castagnoli) of the bytes, continuing from crc.
std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t crc = 0);

// One submission as it is stored, and back.
void encode_journal_payload(const RecordTable& rows, std::string& out);
// Throws std::runtime_error when the bytes do not hold a table.
RecordTable decode_journal_payload(const char* data, std::size_t size);

class TableJournal {
 public:
  static constexpr std::size_t kHeaderBytes = 32;

  // "<dir>/<stem>.journal" for "<dir>/<stem>.parquet".
  static std::string path_for(const std::string& table_path);
  // The table file of a journal path ("<stem>.parquet").
  static std::string table_for(const std::string& journal_path);

  enum class Mode {
    Create,    // create when missing; wait for a holder in another process to let go
    Existing,  // only an existing journal, and only when nobody holds it
  };
  struct Opened {
    std::unique_ptr<TableJournal> journal;
    bool missing = false;  // Existing: there is no journal
    bool busy = false;     // Existing: another holder has it
    std::string error;     // could not be opened (folder missing, permissions, ...)
  };
  static Opened open(const std::string& path, Mode mode);

  struct Entry {
    std::uint64_t seq = 0;
    RecordTable rows;
  };
  struct Contents {
    bool header_ok = false;
    std::uint64_t base_seq = 0;
    std::vector<Entry> entries;
    std::uint64_t valid_end = 0;  // bytes of whole entries (header included)
    std::uint64_t file_size = 0;  // more than valid_end: a torn or damaged tail
    std::string problem;          // why reading stopped early
    std::uint64_t last_seq() const { return entries.empty() ? base_seq : std::max(base_seq, entries.back().seq); }
  };
  // Reads the whole journal. An empty file counts as a valid journal with no entries.
  Contents read() const;
  // Reads a journal as it stands without taking it (another holder may be appending): for
  // diagnostics and tests. A missing file reads as an empty journal.
  static Contents inspect(const std::string& path);

  // Makes the file a valid journal whose entries are its first valid_end bytes: writes a header
  // when the file has none and cuts off a torn tail. false with the reason on failure.
  bool repair(const Contents& contents, std::string* error);
  // Starts over with no entries and the given base (the header first, so a crash in between
  // leaves a base that already covers the old entries).
  bool reset(std::uint64_t base_seq, std::string* error);

  // Appends one entry with write(2) (no forced write). On failure the file is cut back to where
  // it was, so a later entry is never hidden behind a partial one.
  bool append(std::uint64_t seq, const RecordTable& rows, std::string* error);
  // The same in two steps: entries encoded (appended to out) now, written later in one go.
  static bool encode_entry(std::uint64_t seq, const RecordTable& rows, std::string& out, std::string* error);
  bool append_encoded(const std::string& entries, std::string* error);

  // Keeps the entries from byte `cut` on under a header with base_seq, in a new file that
  // replaces this one by rename. Done in two steps so that the appender's lock is held only for
  // the last few bytes: prepare() copies [cut, upto) and forces it to disk without any lock
  // (appends may continue meanwhile); finish() copies what was appended since, renames and
  // switches to the new file. A prepared compaction that is dropped leaves nothing behind.
  struct Compaction;
  std::unique_ptr<Compaction> prepare_compaction(std::uint64_t cut, std::uint64_t upto, std::uint64_t base_seq,
                                                 std::string* error) const;
  bool finish_compaction(Compaction& c, std::string* error);

  // Bytes in the file.
  std::uint64_t end() const { return end_; }
  const std::string& path() const { return path_; }
  // The descriptor, shared so that the syncing thread may force it to disk while this object
  // moves on to a compacted file.
  std::shared_ptr<UniqueFd> file() const { return fd_; }

  ~TableJournal();
  TableJournal(const TableJournal&) = delete;
  TableJournal& operator=(const TableJournal&) = delete;

 private:
  TableJournal(std::string path, std::shared_ptr<UniqueFd> fd, std::uint64_t end)
      : path_(std::move(path)), fd_(std::move(fd)), end_(end) {}
  static Contents read_fd(int fd, const std::string& path);
  std::string path_;
  std::shared_ptr<UniqueFd> fd_;
  std::uint64_t end_ = 0;
};

struct TableJournal::Compaction {
  std::string temp_path;
  UniqueFd temp;
  std::uint64_t copied_upto = 0;  // bytes of the old file copied so far
  std::uint64_t cut = 0;
  bool committed = false;
  ~Compaction();
};

// Whether the race a table belongs to is being recorded by a live process: the race's
// ".recording.lock" in the boat data folder is held. Looks only; takes nothing. Tables lying
// directly in a category folder belong to no race.
class RaceLockProbe {
 public:
  static constexpr const char* kLockFileName = ".recording.lock";
  // category_dirs: the folders whose subfolders are races (boat, position, AIS data).
  RaceLockProbe(std::string boat_data_dir, std::vector<std::string> category_dirs);
  bool recorded_elsewhere(const std::string& table_path) const;
  // The same for a race by name.
  bool race_recorded(const std::string& race) const { return race_holder(race).has_value(); }
  // The process id written in the lock of a race being recorded (0 when it cannot be read), or
  // nothing when nobody records it. A holder in this process counts like any other.
  std::optional<long> race_holder(const std::string& race) const;

 private:
  std::string boat_dir_;
  std::vector<std::string> category_dirs_;
};

}  // namespace skv
