/*
 * Converts between the polar table and the twa/tws matrix text, in both directions.
 * format_polar_text averages one configuration's rows into a grid and writes it out row by row.
 * parse_polar_text splits the text into non-blank lines and picks the separator from the header.
 * It then turns each numeric body cell into a grid cell, with its row angle and its column's wind
 * speed, and hands them to append_polar_rows. The header and the body are read through the same
 * trim, split and number_of, so both read cells the same way.
 */
#include "polar/polar_text_exchange.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "polar/model/polar_table.h"
#include "polar/polar_grid.h"

namespace skv::polar {
namespace {

// Shortest text that reads back as the same number ("6.4", "10", "5.333333333333333").
std::string number_text(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '"')) s.remove_suffix(1);
  return s;
}

std::optional<double> number_of(std::string_view s) {
  s = trim(s);
  // std::from_chars accepts no leading '+', so it is dropped here: "+6" reads as 6.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole trimmed text must be consumed. "6.4kn" and an empty cell give no value, and so does
  // a result that is not finite.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Cells of one line. With blanks as separator, runs of blanks separate (no empty cell can be written).
std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  if (sep == ' ') {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i >= line.size()) break;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      out.push_back(line.substr(i, j - i));
      i = j;
    }
    return out;
  }
  // Any other separator keeps empty cells: "10;;5.2" gives "10", "" and "5.2", and a trailing ';'
  // adds one empty cell at the end.
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = line.find(sep, start);
    out.push_back(line.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

bool is_corner_label(std::string_view s) {
  std::string lower;
  // Lowercases ASCII only, so "TWA/TWS" and "Twa" match. trim also drops surrounding quotes.
  for (char c : trim(s)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "twa/tws" || lower == "twa\\tws" || lower == "twa";
}

}  // namespace

std::string format_polar_text(const RecordTable& polar, const std::string& configuration, char separator) {
  const PolarGrid g = mean_grid(polar, rows_of_configuration(polar, configuration));
  if (g.empty()) return {};
  std::string out = "twa/tws";
  for (double w : g.tws) {
    out += separator;
    out += number_text(w);
  }
  out += "\n";
  for (std::size_t r = 0; r < g.twa.size(); ++r) {
    out += number_text(g.twa[r]);
    for (std::size_t c = 0; c < g.tws.size(); ++c) {
      out += separator;
      // A cell with no value still gets its separator, so every line has as many cells as the
      // header and parse_polar_text reads each column back in place.
      if (const auto& v = g.at(r, c)) out += number_text(*v);
    }
    out += "\n";
  }
  return out;
}

RecordTable parse_polar_text(const std::string& text, const std::string& configuration, SkippedCells* skipped) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  if (rest.size() >= 3 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // byte-order mark
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!trim(line).empty()) lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.empty()) throw std::runtime_error("the file is empty");

  // The header line shows the separator: ';' or ',' when it holds one, else tabs or blanks.
  const std::string_view header = lines.front();
  // Only the first cell is checked as the label. "twa/tws;6;8" gives the label "twa/tws" and
  // leaves ";6;8" to choose the separator from.
  const std::size_t label_end = header.find_first_of(";,\t ");
  if (label_end == std::string_view::npos || !is_corner_label(header.substr(0, label_end)))
    throw std::runtime_error("not a twa/tws polar table (its first cell must be 'twa/tws')");
  const std::string_view after = header.substr(label_end);
  char sep = ' ';  // runs of blanks
  // ';' wins over ','. A header "twa/tws;6,5;8" splits on ';' and keeps "6,5" as one cell, which
  // then is not a number.
  if (after.find(';') != std::string_view::npos) {
    sep = ';';
  } else if (after.find(',') != std::string_view::npos) {
    sep = ',';
  } else if (after.find(' ') == std::string_view::npos) {
    sep = '\t';  // tabs alone: an empty cell between two tabs stays a cell
  }

  const auto head = split(header, sep);
  std::vector<std::optional<double>> tws;
  // A header cell that is not a number leaves an empty wind speed for its column instead of
  // shifting the later columns.
  for (std::size_t i = 1; i < head.size(); ++i) tws.push_back(number_of(head[i]));

  std::vector<GridCell> cells;
  std::vector<std::vector<std::string_view>> body;
  for (std::size_t l = 1; l < lines.size(); ++l) body.push_back(split(lines[l], sep));
  // Columns are the outer loop and rows the inner one, so cells come out grouped by wind speed,
  // each column top to bottom.
  for (std::size_t c = 0; c < tws.size(); ++c) {
    for (const auto& row : body) {
      // Rows shorter than the header lack the later columns, and nothing is counted for them.
      if (row.empty() || c + 1 >= row.size()) continue;
      const auto speed = number_of(row[c + 1]);
      if (!speed) {
        if (skipped && !trim(row[c + 1]).empty()) skipped->not_a_number(std::string(trim(row[c + 1])));
        continue;
      }
      // The row label is read for each cell and may be empty when row[0] is not a number. The cell
      // is still passed on.
      cells.push_back({number_of(row[0]), tws[c], *speed});
    }
  }
  if (skipped) {
    // Cells right of the last wind speed of the header have none.
    for (const auto& row : body)
      for (std::size_t c = tws.size() + 1; c < row.size(); ++c)
        if (!trim(row[c]).empty()) ++skipped->no_label;
  }
  RecordTable out = empty_polar_table();
  append_polar_rows(out, configuration, cells, skipped);
  return out;
}

}  // namespace skv::polar
