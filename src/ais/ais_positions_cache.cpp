/*
 * Keeps a summary of each Parquet file of AIS rows: for every MMSI the latest row by parsed time
 * and by time text, the MMSIs heard in order of first appearance, and the file's schema and row
 * count. summary() compares the file's identity with the stored one. An unchanged file is a hit. A
 * file that FileAppendLog reports as only appended to, with an extended schema, is updated by
 * scanning just the added rows. Anything else is rebuilt through several DuckDB queries. rows_at
 * then fetches chosen rows of a summarised file and keeps them per file. One mutex guards all
 * state, and at most kMaxFiles paths are kept, the least recently used dropped first.
 */
#include "ais/ais_positions_cache.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "ais/ais_positions_table.h"
#include "storage/parquet_io.h"

namespace skv {
namespace {

using ddb::DuckChunk;
using ddb::DuckConnection;
using ddb::DuckResult;
using namespace position_scan;

// The columns the tabs show or need, under all their names.
const std::vector<std::string> kKeptColumns = {"mmsi",  "datetime_log", "second",       "timestamp",
                                               "speed", "sog",          "course",       "cog",
                                               "heading", "true_heading", "latitude", "longitude"};

// The newer schema keeps every earlier column, in place and of the same type, and may add
// columns after them (what an append of rows with new columns does).
bool extends(const Schema& newer, const Schema& older) {
  // Fewer columns than before means a column is gone, so the old summary cannot be carried
  // forward.
  if (newer.names.size() < older.names.size()) return false;
  for (std::size_t i = 0; i < older.names.size(); ++i)
    if (newer.names[i] != older.names[i] || newer.types[i] != older.types[i]) return false;
  return true;
}

// Keeps the later time per MMSI; on equal times the smaller row wins. Example: with (t, row 5)
// held, (t, row 3) replaces it and (t, row 7) does not.
void offer(AisPositionsCache::Summary& s, std::int64_t mmsi, Timestamp when, std::uint64_t row) {
  auto it = s.by_time.find(mmsi);
  if (it == s.by_time.end())
    s.by_time.emplace(mmsi, AisPositionsCache::LatestByTime{when, row});
  else if (when > it->second.when || (when == it->second.when && row < it->second.row))
    it->second = AisPositionsCache::LatestByTime{when, row};
}

std::uint64_t row_count(DuckConnection& con, const std::string& source) {
  auto stmt = con.prepare("SELECT count(*)::BIGINT FROM read_parquet(?)");
  stmt.bind_text(1, source);
  DuckResult res;
  stmt.execute(res);
  DuckChunk chunk = ddb::fetch_chunk(res);
  // count(*) always yields one row, so an empty result is treated as a failed read.
  if (!chunk || chunk.size() == 0) throw ddb::DuckError("no row count");
  const std::int64_t n = int_at(chunk.vector(0), 0);
  // A negative count is read as zero.
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace

AisPositionsCache& AisPositionsCache::instance() {
  // A function-local static, created once on the first call.
  static AisPositionsCache cache;
  return cache;
}

AisPositionsCache::Entry& AisPositionsCache::slot(const std::string& path) {
  // Moves the path to the front of the recency list, so the path just pushed is never the one
  // evicted.
  recent_.remove(path);
  recent_.push_front(path);
  while (recent_.size() > kMaxFiles) {
    // The least recently used path loses both its list place and its entry.
    entries_.erase(recent_.back());
    recent_.pop_back();
  }
  // operator[] creates an empty Entry for a path not yet stored.
  return entries_[path];
}

std::shared_ptr<AisPositionsCache::Summary> AisPositionsCache::build(DuckConnection& con, const std::string& path,
                                                                     const Schema& schema, std::uint64_t rows) {
  // There is no summary (nullptr) when the file lacks an mmsi column, when datetime_log is not
  // text, or when the mmsi type is of no usable kind.
  const duckdb_type mmsi_type = schema.type_of("mmsi");
  if (mmsi_type == DUCKDB_TYPE_INVALID || schema.type_of("datetime_log") != DUCKDB_TYPE_VARCHAR) return nullptr;
  auto s = std::make_shared<Summary>();
  s->schema = schema;
  s->mmsi_kind = mmsi_kind(mmsi_type);
  if (s->mmsi_kind == MmsiKind::Other) return nullptr;
  s->rows = rows;
  // An empty file needs no scan; its maps and heard list stay empty.
  if (rows == 0) return s;

  const std::string source = source_of(path);
  const std::string m = mmsi_int_expression(s->mmsi_kind);
  const std::string t = ddb::quote_identifier("datetime_log");

  // One scan: per MMSI the greatest time text of the program's fixed-width form (fixed-width
  // texts compare as their times do), how many times are written otherwise, and the greatest
  // text of any form (the recorded list compares times as texts).
  std::map<std::int64_t, std::vector<std::string>> wanted;  // (MMSI, text) whose first row is needed
  // greatest_shaped holds, per MMSI, the greatest fixed-width text, matched later to find its row.
  // odd lists the MMSIs with at least one time in another form.
  std::map<std::int64_t, std::string> greatest_shaped;
  std::vector<std::int64_t> odd;
  {
    auto stmt = con.prepare("SELECT m, max(t) FILTER (WHERE " + shaped("t") + "), count(*) FILTER (WHERE NOT " +
                            shaped("t") + "), max(t) FROM (SELECT " + m + " AS m, " + t +
                            " AS t FROM read_parquet(?) WHERE " + t + " IS NOT NULL) WHERE m IS NOT NULL GROUP BY m");
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute(res);
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* shaped_max = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(1)));
      auto* any_max = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(3)));
      for (idx_t i = 0; i < chunk.size(); ++i) {
        const std::int64_t mmsi = int_at(chunk.vector(0), i);
        if (int_at(chunk.vector(2), i) > 0) odd.push_back(mmsi);
        std::string text(text_of(any_max[i]));
        // Row 0 is a placeholder until the second query finds the first row holding this text.
        s->by_text[mmsi] = LatestByText{text, 0};
        wanted[mmsi].push_back(std::move(text));
        if (!valid_at(chunk.vector(1), i)) continue;
        std::string best(text_of(shaped_max[i]));
        // The greatest text of the form stands for the latest time only when it is a real date
        // and time; a file holding such texts is left to the whole-table way.
        const auto when = parse_iso8601(best);
        if (!when || format_datetime_us(*when) != best) return nullptr;
        s->by_time[mmsi] = LatestByTime{*when, 0};
        // The front of the list is the greatest text of any form, so a fixed-width maximum equal
        // to it is not listed twice.
        if (best != wanted[mmsi].front()) wanted[mmsi].push_back(best);
        greatest_shaped.emplace(mmsi, std::move(best));
      }
    }
  }

  // The first row holding each wanted text. The range on the time column lets the engine skip
  // every row group whose times lie outside it (the latest reports sit at the end of the file).
  if (!wanted.empty()) {
    std::string low, high;
    std::vector<std::int64_t> mmsis;
    std::vector<const std::string*> texts;
    for (const auto& [mmsi, list] : wanted) {
      mmsis.push_back(mmsi);
      for (const auto& text : list) {
        // low and high bound every wanted text so that the query can use a time range. texts
        // points at strings inside wanted, which is not changed after this.
        if (texts.empty() || text < low) low = text;
        if (texts.empty() || text > high) high = text;
        texts.push_back(&text);
      }
    }
    // Parameter 1 is the file and 2 and 3 are the time range. The MMSIs follow from 4, then the
    // texts, and placeholders moves next past those it writes. Example: 2 MMSIs and 3 texts take
    // parameters 4 and 5, then 6 to 8.
    idx_t next = 4;
    const std::string in_mmsis = placeholders(mmsis.size(), next);
    const idx_t first_text = next;
    const std::string in_texts = placeholders(texts.size(), next);
    auto stmt = con.prepare("SELECT m, t, min(r) FROM (SELECT file_row_number AS r, " + m + " AS m, " + t +
                            " AS t FROM read_parquet(?, file_row_number = true) WHERE " + t + " >= ? AND " + t +
                            " <= ? AND " + m + " IN (" + in_mmsis + ") AND " + t + " IN (" + in_texts +
                            ")) GROUP BY m, t");
    stmt.bind_text(1, source);
    stmt.bind_text(2, low);
    stmt.bind_text(3, high);
    bind_mmsis(stmt, 4, mmsis);
    idx_t i = first_text;
    for (const std::string* text : texts) stmt.bind_text(i++, *text);
    DuckResult res;
    stmt.execute(res);
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* found = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(1)));
      for (idx_t k = 0; k < chunk.size(); ++k) {
        const std::int64_t mmsi = int_at(chunk.vector(0), k);
        const std::string_view text = text_of(found[k]);
        const auto row = static_cast<std::uint64_t>(int_at(chunk.vector(2), k));
        // One result row can serve both maps when the greatest text of any form is also the
        // greatest fixed-width one.
        if (auto it = s->by_text.find(mmsi); it != s->by_text.end() && it->second.text == text) it->second.row = row;
        if (auto it = greatest_shaped.find(mmsi); it != greatest_shaped.end() && it->second == text)
          s->by_time[mmsi].row = row;
      }
    }
  }

  // Times written otherwise are read by the program's own time reader, row by row.
  if (!odd.empty()) {
    // Parameter 1 is the file, and the odd MMSIs follow from 2.
    idx_t next = 2;
    auto stmt = con.prepare("SELECT r, m, t FROM (SELECT file_row_number AS r, " + m + " AS m, " + t +
                            " AS t FROM read_parquet(?, file_row_number = true) WHERE " + m + " IN (" +
                            placeholders(odd.size(), next) + ") AND " + t + " IS NOT NULL) WHERE NOT " + shaped("t"));
    stmt.bind_text(1, source);
    bind_mmsis(stmt, 2, odd);
    DuckResult res;
    stmt.execute(res);
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(2)));
      for (idx_t k = 0; k < chunk.size(); ++k) {
        const auto when = read_local_datetime(Value(std::string(text_of(texts[k]))));
        // Unreadable times are skipped. A readable time replaces the fixed-width latest only if it
        // is later, or if it is equal and in an earlier row.
        if (when) offer(*s, int_at(chunk.vector(1), k), *when, static_cast<std::uint64_t>(int_at(chunk.vector(0), k)));
      }
    }
  }

  // Every MMSI heard, in order of first appearance. Integers are grouped as they are and
  // written here (the engine's integer text is the same decimal text); reals need the
  // engine's own text for those that are not whole.
  {
    const bool integers = s->mmsi_kind == MmsiKind::Integer;
    const std::string key = integers ? "CAST(" + ddb::quote_identifier("mmsi") + " AS BIGINT)"
                                     : mmsi_text_expression(s->mmsi_kind);
    auto stmt = con.prepare("SELECT m FROM (SELECT " + key +
                            " AS m, min(file_row_number) AS first FROM read_parquet(?, file_row_number = true) "
                            "WHERE " + ddb::quote_identifier("mmsi") + " IS NOT NULL GROUP BY m) ORDER BY first");
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute(res);
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* raw = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(0)));
      for (idx_t k = 0; k < chunk.size(); ++k) {
        if (!valid_at(chunk.vector(0), k)) continue;
        std::string text = integers ? std::to_string(int_at(chunk.vector(0), k)) : std::string(text_of(raw[k]));
        // heard_set rejects a text already listed, so each MMSI's first appearance fixes its
        // place.
        if (s->heard_set.insert(text).second) s->heard.push_back(std::move(text));
      }
    }
  }
  return s;
}

// Brings a copied summary up to date with the rows from position from onwards, taken in file
// order. Later rows therefore extend the heard list in order, and on ties the earliest row is
// kept.
void AisPositionsCache::scan_added(DuckConnection& con, const std::string& path, Summary& s, std::uint64_t from) {
  const std::string t = ddb::quote_identifier("datetime_log");
  auto stmt = con.prepare("SELECT file_row_number, " + mmsi_int_expression(s.mmsi_kind) + ", " +
                          mmsi_text_expression(s.mmsi_kind) + ", " + t +
                          " FROM read_parquet(?, file_row_number = true) WHERE file_row_number >= ? "
                          "ORDER BY file_row_number");
  stmt.bind_text(1, source_of(path));
  stmt.bind_int64(2, static_cast<std::int64_t>(from));
  DuckResult res;
  stmt.execute(res);
  while (DuckChunk chunk = ddb::fetch_chunk(res)) {
    auto* mmsi_texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(2)));
    auto* times = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(3)));
    for (idx_t k = 0; k < chunk.size(); ++k) {
      const auto row = static_cast<std::uint64_t>(int_at(chunk.vector(0), k));
      // A row counts as heard whenever its MMSI text is present, even when its time is missing.
      if (valid_at(chunk.vector(2), k)) {
        std::string text(text_of(mmsi_texts[k]));
        if (s.heard_set.insert(text).second) s.heard.push_back(std::move(text));
      }
      // Rows without a numeric MMSI or a time add nothing to the latest maps.
      if (!valid_at(chunk.vector(1), k) || !valid_at(chunk.vector(3), k)) continue;
      const std::int64_t mmsi = int_at(chunk.vector(1), k);
      const std::string_view when_text = text_of(times[k]);
      auto it = s.by_text.find(mmsi);
      if (it == s.by_text.end())
        s.by_text.emplace(mmsi, LatestByText{std::string(when_text), row});
      else if (when_text > it->second.text)
        it->second = LatestByText{std::string(when_text), row};
      // Unlike build, this sends every time text through read_local_datetime, whatever its form.
      if (const auto when = read_local_datetime(Value(std::string(when_text)))) offer(s, mmsi, *when, row);
    }
  }
}

std::shared_ptr<const AisPositionsCache::Summary> AisPositionsCache::summary(const std::string& path) {
  std::lock_guard lk(mutex_);
  const auto id = FileIdentity::of(path);
  // A file that cannot be identified is forgotten and has no summary.
  if (!id) {
    entries_.erase(path);
    recent_.remove(path);
    return nullptr;
  }
  Entry& e = slot(path);
  // With the same identity as when last summarised, the stored summary is returned without reading
  // the file.
  if (e.id && *e.id == *id) {
    ++stats_.hits;
    return e.summary;
  }
  try {
    DuckConnection con;
    const std::string source = source_of(path);
    const Schema schema = read_schema(con, source);
    const std::uint64_t rows = row_count(con, source);
    // The append path needs a previous summary and identity, a log showing only appends between
    // the two identities, columns that extend the old ones, and no fewer rows.
    if (e.summary && e.id && FileAppendLog::instance().appended_only(path, *e.id, *id) &&
        extends(schema, e.summary->schema) && rows >= e.summary->rows) {
      // Copied rather than changed in place, so summaries already handed out stay as they were.
      auto s = std::make_shared<Summary>(*e.summary);
      if (!(schema == s->schema)) {
        s->schema = schema;
        e.kept_rows.clear();  // kept rows lack the new columns
      }
      // Only rows from the previous count onwards are scanned.
      if (rows > s->rows) scan_added(con, path, *s, s->rows);
      s->rows = rows;
      e.summary = std::move(s);
      ++stats_.extensions;
    } else {
      e.kept_rows.clear();
      // build may return nullptr, which is stored and then returned as no summary.
      e.summary = build(con, path, schema, rows);
      ++stats_.rebuilds;
    }
  } catch (const std::exception& err) {
    // The entry is dropped so the next call starts afresh rather than reusing a half-updated one;
    // the error text is passed on.
    entries_.erase(path);
    recent_.remove(path);
    throw std::runtime_error(err.what());
  }
  // A file replaced while it was being read (by another program) is summarised anew next time.
  const auto after = FileIdentity::of(path);
  // The identity is kept only when the file was the same before and after reading. Otherwise the
  // next call reads the file again and cannot take the append path.
  e.id = after && *after == *id ? id : std::nullopt;
  return e.summary;
}

RecordTable AisPositionsCache::rows_at(const std::string& path, const std::vector<std::uint64_t>& positions) {
  std::lock_guard lk(mutex_);
  auto it = entries_.find(path);
  // Rows can be read only after summary() has built a summary for this path.
  if (it == entries_.end() || !it->second.summary) throw std::runtime_error("no summary of " + path);
  Entry& e = it->second;
  std::vector<std::uint64_t> wanted = positions;
  // Sorting and removing duplicates makes the result follow ascending position, not the order
  // given. Example: positions 7, 3, 7 give row 3, then row 7.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<std::uint64_t> missing;
  for (const auto p : wanted)
    if (!e.kept_rows.count(p)) missing.push_back(p);
  // When keeping the missing rows would pass kMaxRowsKept, all kept rows are dropped and every
  // wanted row is read again.
  if (e.kept_rows.size() + missing.size() > kMaxRowsKept) {
    e.kept_rows.clear();
    missing = wanted;
  }
  if (!missing.empty()) {
    std::string err;
    // Only those kept columns that the file's schema actually has are read.
    auto read = read_parquet_rows(path, e.summary->schema.present(kKeptColumns), missing, &err);
    if (!read) throw std::runtime_error(err);
    // A row count different from the number of positions asked for means the file changed during
    // the read.
    if (read->num_rows() != missing.size()) throw std::runtime_error("rows of " + path + " changed while reading");
    // Each row is kept as its own one-row table, keyed by its position.
    for (std::size_t i = 0; i < missing.size(); ++i) e.kept_rows[missing[i]] = read->take({i});
  }
  std::vector<const RecordTable*> parts;
  parts.reserve(wanted.size());
  for (const auto p : wanted) parts.push_back(&e.kept_rows.at(p));
  return RecordTable::concat(parts);
}

AisPositionsCache::Stats AisPositionsCache::stats() const {
  std::lock_guard lk(mutex_);
  // Returned as a copy taken under the lock, so the counts agree with each other.
  return stats_;
}

void AisPositionsCache::clear() {
  std::lock_guard lk(mutex_);
  // The counters in stats_ are left as they are.
  entries_.clear();
  recent_.clear();
}

}  // namespace skv
