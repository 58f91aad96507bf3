/*
 * Implements the per-table write-ahead journal: a little-endian codec for RecordTable submissions,
 * entries framed with CRC-32C, and POSIX file handling under flock. open hands out a TableJournal
 * holding an exclusive lock. read_fd parses the header and entries up to the first bad one, and
 * repair or reset rewrite the file to that valid prefix. append writes at the tracked end_, and
 * prepare_compaction with finish_compaction copies the kept tail into a locked temp file that
 * replaces the journal by rename. RaceLockProbe checks, without taking them, the per-race
 * recording locks.
 */
#include "storage/table_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/uuid.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Eight bytes including the trailing NUL; sizeof kFileMagic is 8, so both header_bytes and the
// memcmp in read_fd cover the NUL too.
constexpr char kFileMagic[8] = {'S', 'K', 'V', 'J', 'R', 'N', 'L', '\0'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kEntryMagic = 0x45564B53;  // "SKVE" as little-endian bytes
// 4 + 4 + 8 = 16 bytes. The checksum covers the length and sequence (12 bytes from offset 4) plus
// the payload.
constexpr std::size_t kEntryHead = 16;             // magic, length, sequence
constexpr std::size_t kEntryTail = 4;              // checksum
// A single submission is a few rows; anything near this is not an entry but damage.
constexpr std::uint32_t kMaxPayload = 256u << 20;

std::string os_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Fixed-width writers, lowest byte first: put_u32(0x01020304) appends 04 03 02 01.
void put_u16(std::string& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.append(b, 2);
}
void put_u32(std::string& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(b, 4);
}
void put_u64(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(b, 8);
}

// Inverse of the put_ helpers, built from the highest byte down: bytes 04 03 02 01 with bytes = 4
// give 0x01020304.
std::uint64_t get_le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Reads the payload back, refusing anything that runs past its end.
class PayloadReader {
 public:
  PayloadReader(const char* p, std::size_t n) : p_(p), end_(p + n) {}
  // Returns a pointer into the caller's buffer. The check compares against the bytes left, so a
  // huge length read from damaged data throws instead of moving the pointer past the end.
  const char* take(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) throw std::runtime_error("journal entry is cut short");
    const char* at = p_;
    p_ += n;
    return at;
  }
  std::uint64_t le(int bytes) { return get_le(take(static_cast<std::size_t>(bytes)), bytes); }
  bool done() const { return p_ == end_; }

 private:
  const char* p_;
  const char* end_;
};

// Lookup table for crc32c: each entry is the register after shifting one byte value through eight
// single-bit steps.
std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    t[i] = c;
  }
  return t;
}

// 32 bytes, matching kHeaderBytes: magic (0–7), version (8), zero (12), base sequence (16), CRC of
// bytes 0–23 (24), zero (28). These are the offsets read_fd checks.
std::string header_bytes(std::uint64_t base_seq) {
  std::string h(kFileMagic, sizeof kFileMagic);
  put_u32(h, kVersion);
  put_u32(h, 0);
  put_u64(h, base_seq);
  put_u32(h, crc32c(h.data(), h.size()));
  put_u32(h, 0);
  return h;
}

// Writes at an explicit offset, looping on short writes and retrying EINTR. The file position is
// never used, so end_ alone decides where entries go.
bool write_all_at(int fd, const char* p, std::size_t n, off_t at, std::string* error, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (error) *error = os_error("cannot write " + path, errno);
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

// Copies [from, to) of one descriptor to the end of another.
bool copy_range(int src, std::uint64_t from, std::uint64_t to, int dst, std::uint64_t dst_at, std::string* error,
                const std::string& path) {
  std::string buf(std::min<std::uint64_t>(to - from, 1u << 20), '\0');
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, buf.size()));
    const ssize_t r = ::pread(src, buf.data(), want, static_cast<off_t>(from));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (error) *error = os_error("cannot read " + path, errno);
      return false;
    }
    // A read of 0 before reaching `to` means the source is shorter than the range. It is reported
    // rather than looped on forever.
    if (r == 0) {
      if (error) *error = "cannot read " + path + ": it is shorter than expected";
      return false;
    }
    if (!write_all_at(dst, buf.data(), static_cast<std::size_t>(r), static_cast<off_t>(dst_at), error, path))
      return false;
    from += static_cast<std::uint64_t>(r);
    dst_at += static_cast<std::uint64_t>(r);
  }
  return true;
}

// The descriptor, once locked, must still be the file at the path: a holder that replaced or
// removed it meanwhile leaves us with a lock on a file nobody reads any more.
bool same_file(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Closes its own descriptor before taking o's. The self-check keeps a self-move from closing the
// descriptor it would keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

// The register is inverted on entry and exit, so passing an earlier result as crc continues the
// checksum over more bytes.
std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = make_crc_table();
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Counts are stored as u32 and names are cut to 65535 bytes. A Null column stores only its name
// and kind. Only valid cells follow the validity bytes: a 3-row Int column with validity 1,0,1
// writes 3 validity bytes, then 16 bytes of values.
void encode_journal_payload(const RecordTable& rows, std::string& out) {
  const std::size_t n = rows.num_rows();
  put_u32(out, static_cast<std::uint32_t>(n));
  put_u32(out, static_cast<std::uint32_t>(rows.num_columns()));
  for (const Column& c : rows.columns()) {
    const std::string& name = c.name();
    put_u16(out, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF)));
    out.append(name.data(), std::min<std::size_t>(name.size(), 0xFFFF));
    out.push_back(static_cast<char>(c.kind()));
    if (c.kind() == ValueKind::Null) continue;
    const auto& valid = c.validity();
    out.append(reinterpret_cast<const char*>(valid.data()), n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!valid[i]) continue;
      switch (c.kind()) {
        case ValueKind::Int:
        case ValueKind::Timestamp: put_u64(out, static_cast<std::uint64_t>(c.ints()[i])); break;
        case ValueKind::Double: {
          std::uint64_t bits;
          // Stored as the raw bit pattern, so NaN and signed zero come back exactly.
          std::memcpy(&bits, &c.doubles()[i], 8);
          put_u64(out, bits);
          break;
        }
        case ValueKind::Text: {
          const std::string& s = c.texts()[i];
          put_u32(out, static_cast<std::uint32_t>(s.size()));
          out.append(s);
          break;
        }
        case ValueKind::Bool: out.push_back(c.bools()[i] ? 1 : 0); break;
        case ValueKind::Null: break;
      }
    }
  }
}

// Mirror of encode_journal_payload. Every read goes through PayloadReader, so a truncated payload
// or impossible length throws runtime_error, which read_fd turns into the point where reading
// stops.
RecordTable decode_journal_payload(const char* data, std::size_t size) {
  PayloadReader in(data, size);
  const std::size_t n = static_cast<std::size_t>(in.le(4));
  const std::size_t ncols = static_cast<std::size_t>(in.le(4));
  RecordTable out;
  for (std::size_t c = 0; c < ncols; ++c) {
    const std::size_t name_len = static_cast<std::size_t>(in.le(2));
    std::string name(in.take(name_len), name_len);
    const auto kind = static_cast<ValueKind>(static_cast<unsigned char>(*in.take(1)));
    if (kind == ValueKind::Null) {
      out.add_column(Column::nulls(std::move(name), n));
      continue;
    }
    const char* v = in.take(n);
    CellVector<std::uint8_t> valid(v, v + n);
    // Any nonzero stored byte counts as valid; normalising to 0/1 keeps the column's validity
    // uniform.
    for (auto& b : valid) b = b ? 1 : 0;
    Column col;
    switch (kind) {
      case ValueKind::Int:
      case ValueKind::Timestamp: {
        // Cells marked invalid stay 0, or empty text, because nothing was stored for them.
        CellVector<std::int64_t> cells(n, 0);
        for (std::size_t i = 0; i < n; ++i)
          if (valid[i]) cells[i] = static_cast<std::int64_t>(in.le(8));
        col = kind == ValueKind::Int ? Column::from_ints(std::move(name), std::move(cells), std::move(valid))
                                     : Column::from_timestamps(std::move(name), std::move(cells), std::move(valid));
        break;
      }
      case ValueKind::Double: {
        CellVector<double> cells(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
          if (valid[i]) {
            const std::uint64_t bits = in.le(8);
            std::memcpy(&cells[i], &bits, 8);
          }
        col = Column::from_doubles(std::move(name), std::move(cells), std::move(valid));
        break;
      }
      case ValueKind::Text: {
        CellVector<std::string> cells(n);
        for (std::size_t i = 0; i < n; ++i)
          if (valid[i]) {
            const std::size_t len = static_cast<std::size_t>(in.le(4));
            cells[i].assign(in.take(len), len);
          }
        col = Column::from_texts(std::move(name), std::move(cells), std::move(valid));
        break;
      }
      case ValueKind::Bool: {
        CellVector<std::uint8_t> cells(n, 0);
        for (std::size_t i = 0; i < n; ++i)
          if (valid[i]) cells[i] = *in.take(1) ? 1 : 0;
        col = Column::from_bools(std::move(name), std::move(cells), std::move(valid));
        break;
      }
      default: throw std::runtime_error("journal entry holds an unknown value kind");
    }
    // add_column refuses a column whose length differs from the earlier ones.
    if (!out.add_column(std::move(col))) throw std::runtime_error("journal entry has columns of unequal length");
  }
  if (!in.done()) throw std::runtime_error("journal entry has bytes after its table");
  // Rows with no column to carry them cannot be represented, so such a payload is refused.
  if (ncols == 0 && n != 0) throw std::runtime_error("journal entry has rows but no column");
  return out;
}

// ---------------------------------------------------------------------------------------------

std::string TableJournal::path_for(const std::string& table_path) {
  // Replaces only the last extension: "/d/race1/boat.parquet" becomes "/d/race1/boat.journal", and
  // a path with no extension gains one.
  fs::path p(table_path);
  p.replace_extension(".journal");
  return p.string();
}

std::string TableJournal::table_for(const std::string& journal_path) {
  fs::path p(journal_path);
  p.replace_extension(".parquet");
  return p.string();
}

TableJournal::Opened TableJournal::open(const std::string& path, Mode mode) {
  Opened out;
  // A holder that compacts replaces the file under the same name: a lock taken on the replaced
  // one is retried on the new one.
  for (int round = 0; round < 50; ++round) {
    // In Existing mode there is no O_CREAT, so ENOENT is reported as missing rather than as an
    // error.
    const int flags = O_RDWR | O_CLOEXEC | (mode == Mode::Create ? O_CREAT : 0);
    UniqueFd fd(::open(path.c_str(), flags, 0644));
    if (!fd) {
      if (errno == ENOENT && mode == Mode::Existing) {
        out.missing = true;
        return out;
      }
      out.error = os_error("cannot open " + path, errno);
      return out;
    }
    // Create blocks until another process lets go. Existing uses LOCK_NB, so a held journal comes
    // back at once as busy. flock calls interrupted by a signal are retried.
    const int how = mode == Mode::Create ? LOCK_EX : LOCK_EX | LOCK_NB;
    int rc;
    do {
      rc = ::flock(fd.get(), how);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      if (errno == EWOULDBLOCK) {
        out.busy = true;
        return out;
      }
      out.error = os_error("cannot lock " + path, errno);
      return out;
    }
    if (!same_file(fd.get(), path)) {
      // If the path vanished while this call waited, Existing reports missing. Otherwise the file
      // was replaced under the name and the next round opens the new one, giving up after 50
      // rounds.
      if (mode == Mode::Existing && ::access(path.c_str(), F_OK) != 0) {
        out.missing = true;
        return out;
      }
      continue;
    }
    // end_ starts at the current size, torn tail included, so appends go after it until repair or
    // reset runs.
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0) {
      out.error = os_error("cannot read " + path, errno);
      return out;
    }
    out.journal.reset(new TableJournal(path, std::make_shared<UniqueFd>(std::move(fd)), static_cast<std::uint64_t>(size)));
    return out;
  }
  out.error = "cannot lock " + path + ": it keeps being replaced";
  return out;
}

TableJournal::~TableJournal() = default;

TableJournal::Contents TableJournal::read() const { return read_fd(fd_->get(), path_); }

// Read-only and unlocked. A missing file gives header_ok with no entries; any other open failure
// sets problem.
TableJournal::Contents TableJournal::inspect(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    Contents c;
    c.header_ok = errno == ENOENT;
    if (!c.header_ok) c.problem = os_error("cannot open " + path, errno);
    return c;
  }
  return read_fd(fd.get(), path);
}

TableJournal::Contents TableJournal::read_fd(int fd, const std::string& path) {
  Contents c;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) {
    c.problem = os_error("cannot read " + path, errno);
    return c;
  }
  c.file_size = static_cast<std::uint64_t>(size);
  // The whole file is read into memory. An error or zero-byte read ends the loop and the buffer
  // shrinks to what arrived, so the checks below see only those bytes.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  if (bytes.empty()) {
    c.header_ok = true;  // created and never written
    return c;
  }
  // The header needs at least 32 bytes, the magic, a matching CRC at offset 24 over bytes 0–23,
  // and version 1 at offset 8. Any failure leaves header_ok false and no entries.
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kFileMagic, sizeof kFileMagic) != 0 ||
      get_le(bytes.data() + 24, 4) != crc32c(bytes.data(), 24) || get_le(bytes.data() + 8, 4) != kVersion) {
    c.problem = "not a journal (damaged or unknown header)";
    return c;
  }
  c.header_ok = true;
  c.base_seq = get_le(bytes.data() + 16, 8);
  std::size_t at = kHeaderBytes;
  c.valid_end = at;
  // valid_end advances only after an entry passes every check, so it always marks the end of the
  // last whole entry. A header plus one entry of 16 + 40 + 4 bytes gives valid_end 92.
  while (at < bytes.size()) {
    if (bytes.size() - at < kEntryHead + kEntryTail) {
      c.problem = "the last entry is cut short";
      break;
    }
    const char* e = bytes.data() + at;
    const std::uint64_t len = get_le(e + 4, 4);
    // The length is bounded by kMaxPayload before it is used in any offset arithmetic below.
    if (get_le(e, 4) != kEntryMagic || len > kMaxPayload) {
      c.problem = "damaged entry at byte " + std::to_string(at);
      break;
    }
    if (bytes.size() - at < kEntryHead + len + kEntryTail) {
      c.problem = "the last entry is cut short";
      break;
    }
    const std::uint32_t stored = static_cast<std::uint32_t>(get_le(e + kEntryHead + len, 4));
    if (stored != crc32c(e + 4, 12 + len)) {
      c.problem = "entry at byte " + std::to_string(at) + " fails its checksum";
      break;
    }
    Entry entry;
    entry.seq = get_le(e + 8, 8);
    try {
      entry.rows = decode_journal_payload(e + kEntryHead, len);
    } catch (const std::exception& ex) {
      c.problem = "entry at byte " + std::to_string(at) + ": " + ex.what();
      break;
    }
    // Sequences must strictly increase within a file; a repeat or a step back ends reading there.
    if (!c.entries.empty() && entry.seq <= c.entries.back().seq) {
      c.problem = "entry at byte " + std::to_string(at) + " is out of sequence";
      break;
    }
    c.entries.push_back(std::move(entry));
    at += kEntryHead + len + kEntryTail;
    c.valid_end = at;
  }
  return c;
}

// An empty file, or one without a good header, is rewritten from scratch, keeping the base read
// from a good header and otherwise 0. Otherwise only the bytes past valid_end are cut off.
bool TableJournal::repair(const Contents& contents, std::string* error) {
  const int fd = fd_->get();
  if (end_ == 0 || !contents.header_ok) return reset(contents.header_ok ? contents.base_seq : 0, error);
  if (contents.valid_end < end_) {
    if (::ftruncate(fd, static_cast<off_t>(contents.valid_end)) != 0) {
      if (error) *error = os_error("cannot truncate " + path_, errno);
      return false;
    }
    end_ = contents.valid_end;
  }
  return true;
}

bool TableJournal::reset(std::uint64_t base_seq, std::string* error) {
  const int fd = fd_->get();
  const std::string h = header_bytes(base_seq);
  if (!write_all_at(fd, h.data(), h.size(), 0, error, path_)) return false;
  // Truncating to 32 bytes drops every old entry behind the new header.
  if (::ftruncate(fd, static_cast<off_t>(kHeaderBytes)) != 0) {
    if (error) *error = os_error("cannot truncate " + path_, errno);
    return false;
  }
  end_ = kHeaderBytes;
  return true;
}

// The length field is written as 0 and patched once the payload size is known. An oversized
// payload is trimmed back out, leaving out as it was.
bool TableJournal::encode_entry(std::uint64_t seq, const RecordTable& rows, std::string& out, std::string* error) {
  const std::size_t start = out.size();
  put_u32(out, kEntryMagic);
  put_u32(out, 0);
  put_u64(out, seq);
  encode_journal_payload(rows, out);
  const std::size_t len = out.size() - start - kEntryHead;
  if (len > kMaxPayload) {
    out.resize(start);
    if (error) *error = "a submission of " + std::to_string(rows.num_rows()) + " rows is too large for the journal";
    return false;
  }
  // Patches bytes 4–7 of this entry with len, little-endian, then checksums from the length field
  // through the payload.
  for (int i = 0; i < 4; ++i) out[start + 4 + static_cast<std::size_t>(i)] = static_cast<char>((len >> (8 * i)) & 0xFF);
  put_u32(out, crc32c(out.data() + start + 4, 12 + len));
  return true;
}

bool TableJournal::append(std::uint64_t seq, const RecordTable& rows, std::string* error) {
  // One buffer per thread: an entry is encoded on the submitting thread for every record.
  thread_local std::string buf;
  buf.clear();
  if (!encode_entry(seq, rows, buf, error)) return false;
  return append_encoded(buf, error);
}

// end_ advances only after the whole buffer is written. On a failed write the file is truncated
// back to end_.
bool TableJournal::append_encoded(const std::string& entries, std::string* error) {
  const int fd = fd_->get();
  if (!write_all_at(fd, entries.data(), entries.size(), static_cast<off_t>(end_), error, path_)) {
    // Never leave part of an entry before the next one.
    if (::ftruncate(fd, static_cast<off_t>(end_)) != 0) {
    }
    return false;
  }
  end_ += entries.size();
  return true;
}

// Until finish_compaction commits, dropping the compaction deletes the temp file; the UniqueFd
// closes its descriptor.
TableJournal::Compaction::~Compaction() {
  if (!committed && !temp_path.empty()) ::unlink(temp_path.c_str());
}

std::unique_ptr<TableJournal::Compaction> TableJournal::prepare_compaction(std::uint64_t cut, std::uint64_t upto,
                                                                          std::uint64_t base_seq,
                                                                          std::string* error) const {
  auto c = std::make_unique<Compaction>();
  const fs::path dir = fs::path(path_).parent_path();
  // A random name in the journal's own folder keeps the later rename within one file system.
  // O_EXCL refuses a name that already exists.
  c->temp_path = (dir / (".tmp_" + random_hex(16) + ".journal")).string();
  c->temp = UniqueFd(::open(c->temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!c->temp) {
    if (error) *error = os_error("cannot create " + c->temp_path, errno);
    c->temp_path.clear();
    return nullptr;
  }
  // Locked before it takes the journal's name, so that no other process ever finds it unheld.
  if (::flock(c->temp.get(), LOCK_EX) != 0) {
    if (error) *error = os_error("cannot lock " + c->temp_path, errno);
    return nullptr;
  }
  const std::string h = header_bytes(base_seq);
  if (!write_all_at(c->temp.get(), h.data(), h.size(), 0, error, c->temp_path)) return nullptr;
  // cut never points into the header and upto never precedes cut. The copied range lands right
  // after the new header.
  cut = std::max<std::uint64_t>(cut, kHeaderBytes);
  upto = std::max(upto, cut);
  if (!copy_range(fd_->get(), cut, upto, c->temp.get(), kHeaderBytes, error, path_)) return nullptr;
  if (::fdatasync(c->temp.get()) != 0) {
    if (error) *error = os_error("cannot flush " + c->temp_path + " to disk", errno);
    return nullptr;
  }
  c->cut = cut;
  c->copied_upto = upto;
  return c;
}

bool TableJournal::finish_compaction(Compaction& c, std::string* error) {
  // copied_upto past end_ means the old file lost bytes that the temp file already holds.
  if (end_ < c.copied_upto) {
    if (error) *error = "the journal " + path_ + " shrank while it was being compacted";
    return false;
  }
  // The temp file already holds the header plus [cut, copied_upto), so bytes appended since go
  // right after. With cut 500, copied_upto 900 and end_ 950, 50 bytes are copied to offset 32 +
  // 400 = 432.
  const std::uint64_t written = kHeaderBytes + (c.copied_upto - c.cut);
  if (!copy_range(fd_->get(), c.copied_upto, end_, c.temp.get(), written, error, path_)) return false;
  if (::rename(c.temp_path.c_str(), path_.c_str()) != 0) {
    if (error) *error = os_error("cannot replace " + path_, errno);
    return false;
  }
  c.committed = true;
  // The new end is the header plus everything from cut on: 32 + (950 − 500) = 482 in that example.
  // The old descriptor closes only when its last shared_ptr goes, so a thread still syncing
  // through file() keeps it open.
  end_ = kHeaderBytes + (end_ - c.cut);
  fd_ = std::make_shared<UniqueFd>(std::move(c.temp));
  return true;
}

// ---------------------------------------------------------------------------------------------

RaceLockProbe::RaceLockProbe(std::string boat_data_dir, std::vector<std::string> category_dirs)
    : boat_dir_(std::move(boat_data_dir)), category_dirs_(std::move(category_dirs)) {}

// A successful shared non-blocking lock means nobody holds it, so it is released and nothing is
// returned. EWOULDBLOCK means a holder, whose pid is read from the start of the file. Other
// errors, a missing lock file, or empty names count as not recorded.
std::optional<long> RaceLockProbe::race_holder(const std::string& race) const {
  if (boat_dir_.empty() || race.empty()) return std::nullopt;
  const std::string lock = (fs::path(boat_dir_) / race / kLockFileName).string();
  UniqueFd fd(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd.get(), LOCK_UN);
    return std::nullopt;
  }
  if (errno != EWOULDBLOCK) return std::nullopt;
  char text[32] = {};
  const ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
  // Reads at most 31 bytes, so text stays NUL-terminated for strtol. A failed or empty read gives
  // 0.
  return n > 0 ? std::strtol(text, nullptr, 10) : 0L;
}

// The table path is made absolute and normalised, then taken relative to each category folder.
// "<cat>/race1/boat.parquet" gives "race1/boat.parquet", whose first part is the race. Paths
// outside the folder (starting with ..) or directly in it (one part) are skipped, and the first
// folder that contains the table decides.
bool RaceLockProbe::recorded_elsewhere(const std::string& table_path) const {
  const fs::path table = fs::absolute(table_path).lexically_normal();
  for (const auto& dir : category_dirs_) {
    const fs::path rel = table.lexically_relative(fs::absolute(dir).lexically_normal());
    if (rel.empty() || *rel.begin() == ".." || std::distance(rel.begin(), rel.end()) < 2) continue;
    return race_recorded(rel.begin()->string());
  }
  return false;
}

}  // namespace skv
