/*
 * Writes polar tables to an xlsx workbook and reads grids from one back into polar rows. For
 * export, export_polar_workbook checks the table, gathers the rows of each requested configuration
 * and pivots them into mean grids. write_workbook then writes one grid sheet per sail and, unless
 * only the polar sheets are wanted, a Sailect sheet coloured by winning configuration, a Metadata
 * sheet and a Raw Data sheet. All of this goes through WorkbookFile, which replaces the target
 * only on commit. For import, import_polar_workbook turns each mapped sheet into labelled cells
 * with grid_cells, appends them under the target name, and merge_imported_rows joins them with the
 * current table; failures are printed and give false or nullopt.
 */
#include "polar/polar_excel_exchange.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/console.h"
#include "core/local_time.h"
#include "core/replacing_file.h"
#include "polar/model/polar_queries.h"
#include "polar/model/polar_table.h"
#include "polar/polar_grid.h"
#include "polar/xlsx_reader.h"

namespace skv::polar {
namespace {

namespace fs = std::filesystem;

// Excel's limit on sheet name length; grid_sheet_names cuts names to this many code points, suffix
// included.
constexpr std::size_t kSheetNameMax = 31;

// Fill colours of the Sailect grid, one per winning configuration in sorted order.
constexpr std::uint32_t kSailectColors[] = {0xFF3333, 0x3399CC, 0xFFAA33, 0x33CC33, 0xCC33CC, 0x33CCCC, 0x8080CC,
                                            0xCC8080, 0x80CC80, 0xCCCC33, 0xCC66CC, 0x66CCCC, 0x4D4DCC, 0xCC4D4D,
                                            0x4DCC4D, 0x996633, 0xFF9966, 0x6666FF, 0xCC9933, 0x33CCFF, 0xFF66CC};

// A failure while the workbook is written: "Error exporting to Excel: {what}".
class WorkbookWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every libxlsxwriter call goes through here, so any failing call ends write_workbook with the
// library's own message, reported by export_polar_workbook as "Error exporting to Excel".
void check(lxw_error err) {
  if (err != LXW_NO_ERROR) throw WorkbookWriteError(lxw_strerror(err));
}

// First n characters (code points) of a UTF-8 text.
std::string utf8_prefix(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
    // stray continuation or invalid byte counts as one character on its own, e.g. "Génois" is 7
    // bytes and 6 characters.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short at the end of the text only advances to its end, so substr never reads
    // past the string.
    i += std::min(len, s.size() - i);
    ++count;
  }
  return s.substr(0, i);
}

// Only ASCII letters change, so sheet names that differ only in ASCII case are treated as the same
// name when grid_sheet_names checks for collisions.
std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The workbook being written: a temporary file beside the target, renamed over it once complete,
// so a failure leaves any previous workbook whole and no partial file behind.
class WorkbookFile {
 public:
  // Members are built in declaration order, so make_folder creates the parent folders before file_
  // is constructed; the workbook is then opened on file_'s temporary path, not on the target.
  explicit WorkbookFile(const std::string& target) : target_(target), file_(make_folder(target)) {
    workbook_ = workbook_new(file_.path().c_str());
    if (!workbook_) throw WorkbookWriteError("cannot create the workbook '" + target + "'");
  }
  ~WorkbookFile() {
    if (workbook_) workbook_close(workbook_);  // before file_ removes the temporary file
  }
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  lxw_workbook* get() const { return workbook_; }

  lxw_worksheet* add_sheet(const std::string& name) {
    // Validating first gives the library's specific reason (bad character, too long, duplicate)
    // instead of only a null worksheet.
    check(workbook_validate_sheet_name(workbook_, name.c_str()));
    lxw_worksheet* ws = workbook_add_worksheet(workbook_, name.c_str());
    if (!ws) throw WorkbookWriteError("cannot add the sheet '" + name + "'");
    return ws;
  }

  void commit() {
    // workbook_ is cleared before closing so the destructor never closes the same workbook a
    // second time, even when workbook_close reports an error.
    lxw_workbook* wb = workbook_;
    workbook_ = nullptr;  // closing frees it, whatever the outcome
    check(workbook_close(wb));
    try {
      // Only after a successful close is the temporary file moved over the target; a filesystem
      // error is rethrown as WorkbookWriteError so it is reported like every other write failure.
      file_.commit();
    } catch (const std::system_error& e) {
      throw WorkbookWriteError("cannot replace '" + target_ + "': " + e.code().message());
    }
  }

 private:
  // Static because it runs in the initializer list before the object exists; a bare file name has
  // an empty parent and creates nothing. Returns the target unchanged for file_.
  static fs::path make_folder(const std::string& target) {
    const fs::path dir = fs::path(target).parent_path();
    std::error_code ec;
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) throw WorkbookWriteError("cannot create folder '" + dir.string() + "': " + ec.message());
    return target;
  }

  std::string target_;
  ReplacingFile file_;
  lxw_workbook* workbook_ = nullptr;
};

// fills maps each winning configuration to its colour format; legend holds the same pairs in the
// order the colours were given.
struct Formats {
  lxw_format* label = nullptr;  // header row and label column: bold, thin border, centred
  std::map<std::string, lxw_format*> fills;
  std::vector<std::pair<std::string, lxw_format*>> legend;  // sorted
};

lxw_format* label_format(lxw_workbook* wb) {
  lxw_format* f = workbook_add_format(wb);
  format_set_bold(f);
  format_set_border(f, LXW_BORDER_THIN);
  format_set_align(f, LXW_ALIGN_CENTER);
  return f;
}

// Row 0 holds "TWA_bin" and the TWS bins, column 0 the TWA bins; cells without a value stay blank.
// winners is row-major, e.g. with 5 TWS bins the cell at row 2, column 3 reads winners[13]. A
// winner with no format (beyond the colour table) is written unfilled.
void write_grid(lxw_worksheet* ws, const PolarGrid& g, lxw_format* label, const std::map<std::string, lxw_format*>* fills) {
  check(worksheet_write_string(ws, 0, 0, "TWA_bin", label));
  for (std::size_t c = 0; c < g.tws.size(); ++c)
    check(worksheet_write_number(ws, 0, static_cast<lxw_col_t>(c + 1), g.tws[c], label));
  for (std::size_t r = 0; r < g.twa.size(); ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    check(worksheet_write_number(ws, row, 0, g.twa[r], label));
    for (std::size_t c = 0; c < g.tws.size(); ++c) {
      const auto& v = g.at(r, c);
      if (!v) continue;
      lxw_format* fill = nullptr;
      if (fills && !g.winners.empty()) {
        if (auto it = fills->find(g.winners[r * g.tws.size() + c]); it != fills->end()) fill = it->second;
      }
      check(worksheet_write_number(ws, row, static_cast<lxw_col_t>(c + 1), *v, fill));
    }
  }
  check(worksheet_set_column(ws, 0, 0, 10, nullptr));
}

// Null and NaN leave the cell empty; text and booleans keep their type, anything convertible to
// double becomes a number, and any other value is written as its text form.
void write_value(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Value& v) {
  double d = 0;
  if (v.is_null()) return;
  if (v.is_text()) {
    check(worksheet_write_string(ws, row, col, v.as_text().c_str(), nullptr));
  } else if (v.is_bool()) {
    check(worksheet_write_boolean(ws, row, col, v.as_bool(), nullptr));
  } else if (v.to_double(d)) {
    if (!std::isnan(d)) check(worksheet_write_number(ws, row, col, d, nullptr));
  } else {
    check(worksheet_write_string(ws, row, col, v.to_string().c_str(), nullptr));
  }
}

struct ExportedSail {
  std::string name;
  std::vector<std::size_t> rows;
  PolarGrid grid;
};

// Sheet order: one grid sheet per exported sail, then Sailect Data (only for a non-empty max_bsp),
// Metadata and Raw Data. Nothing reaches the target until commit; an exception leaves any previous
// workbook in place.
void write_workbook(const std::string& path, const RecordTable& polar, const std::vector<std::string>& requested,
                    const std::vector<ExportedSail>& exported, const RecordTable& max_bsp, bool only_polar_sheet) {
  WorkbookFile file(path);
  lxw_workbook* wb = file.get();
  Formats fmt;
  fmt.label = label_format(wb);

  std::vector<std::string> names;
  for (const auto& s : exported) names.push_back(s.name);
  // Names come from the exported sails, not the requested ones, so sheet_names[i] matches
  // exported[i] even after some sails were skipped.
  const auto sheet_names = grid_sheet_names(names);
  for (std::size_t i = 0; i < exported.size(); ++i)
    write_grid(file.add_sheet(sheet_names[i]), exported[i].grid, fmt.label, nullptr);
  if (only_polar_sheet) {
    file.commit();
    return;
  }

  if (!max_bsp.empty()) {
    const PolarGrid sailect = max_bsp_grid(max_bsp);
    // The set orders the winners and drops repeats, so colours are given in sorted name order,
    // each distinct winner once.
    std::set<std::string> winners;
    for (const auto& w : sailect.winners)
      if (!w.empty()) winners.insert(w);
    std::size_t i = 0;
    for (const auto& w : winners) {
      // Past the 21st winner no colour is given; those configurations get unfilled cells and no
      // legend entry.
      if (i == std::size(kSailectColors)) break;
      lxw_format* f = workbook_add_format(wb);
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, kSailectColors[i++]);
      fmt.fills[w] = f;
      fmt.legend.emplace_back(w, f);
    }
    lxw_worksheet* ws = file.add_sheet("Sailect Data");
    write_grid(ws, sailect, fmt.label, &fmt.fills);
    // Two empty rows under the grid (which ends at row n + 1), then the legend.
    auto row = static_cast<lxw_row_t>(sailect.twa.size() + 3);
    check(worksheet_write_string(ws, row++, 0, "Sail Configuration Legend:", nullptr));
    for (const auto& [name, f] : fmt.legend) {
      check(worksheet_write_string(ws, row, 0, name.c_str(), nullptr));
      // A blank cell carrying the fill shows the colour beside its configuration name.
      check(worksheet_write_blank(ws, row, 1, f));
      ++row;
    }
  }

  {
    lxw_worksheet* ws = file.add_sheet("Metadata");
    check(worksheet_write_string(ws, 0, 0, "Property", fmt.label));
    check(worksheet_write_string(ws, 0, 1, "Value", fmt.label));
    const std::string date = format_datetime(now_local());
    // export_polar_workbook returns before writing when nothing was exported, so front() always
    // has an element here.
    const PolarGrid& first = exported.front().grid;
    std::vector<std::pair<std::string, Value>> rows;
    // Names and counts come from the requested list, which can include sails skipped for an empty
    // pivot; bin counts come from the first exported grid, hence "(example)" when there are
    // several sails.
    if (requested.size() == 1) {
      rows = {{"Sail Configuration", Value(requested.front())},
              {"Export Date", Value(date)},
              {"Number of TWS Bins", Value(static_cast<std::int64_t>(first.tws.size()))},
              {"Number of TWA Bins", Value(static_cast<std::int64_t>(first.twa.size()))}};
    } else {
      rows = {{"Selected Sails", Value(join(requested, ", "))},
              {"Export Date", Value(date)},
              {"Sail Count", Value(static_cast<std::int64_t>(requested.size()))},
              {"Number of TWS Bins (example)", Value(static_cast<std::int64_t>(first.tws.size()))},
              {"Number of TWA Bins (example)", Value(static_cast<std::int64_t>(first.twa.size()))}};
    }
    lxw_row_t r = 1;
    for (const auto& [property, value] : rows) {
      check(worksheet_write_string(ws, r, 0, property.c_str(), nullptr));
      write_value(ws, r, 1, value);
      ++r;
    }
    check(worksheet_set_column(ws, 0, 1, 28, nullptr));
  }

  {
    lxw_worksheet* ws = file.add_sheet("Raw Data");
    // Raw Data lists, for each exported sail in turn, its rows of the polar table in the standard
    // polar columns, plus a _selected_sail column naming that sail.
    const auto& cols = polar_columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
      check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), cols[c].c_str(), fmt.label));
    check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(cols.size()), "_selected_sail", fmt.label));
    lxw_row_t r = 1;
    for (const auto& s : exported) {
      for (auto i : s.rows) {
        for (std::size_t c = 0; c < cols.size(); ++c) write_value(ws, r, static_cast<lxw_col_t>(c), polar.at(i, cols[c]));
        check(worksheet_write_string(ws, r, static_cast<lxw_col_t>(cols.size()), s.name.c_str(), nullptr));
        ++r;
      }
    }
  }
  file.commit();
}

// Number cells are taken as they are; text is trimmed of whitespace, may start with one '+', and
// must parse completely, e.g. " +12.5 " gives 12.5 but "12kn" fails. Other kinds fail, and an
// infinite or NaN result (such as text "inf") is refused.
bool label_number(const XlsxCell* cell, double& out) {
  if (!cell) return false;
  if (cell->kind == XlsxCell::Kind::Number) {
    out = cell->number;
  } else if (cell->kind == XlsxCell::Kind::Text) {
    const char* b = cell->text.data();
    const char* e = b + cell->text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    if (b < e && *b == '+') ++b;
    const auto [p, ec] = std::from_chars(b, e, out);
    if (b == e || ec != std::errc() || p != e) return false;
  } else {
    return false;
  }
  return std::isfinite(out);
}

// Error cells and empty text count as absent: they neither widen the sheet's extent nor become
// body cells.
bool is_empty_cell(const XlsxCell& c) {
  return c.kind == XlsxCell::Kind::Error || (c.kind == XlsxCell::Kind::Text && c.text.empty());
}

enum class SheetGrid { Empty, NoNumericData, Cells };

// The sheet as a grid: first row the wind speeds from its second cell on, first column the angles
// from its second cell on, the body the speeds.
SheetGrid grid_cells(const XlsxSheet& sheet, std::vector<GridCell>& out, SkippedCells& skipped) {
  // Rows and columns are 1-based here: row 1 carries the TWS labels, column 1 the TWA labels, and
  // everything from (2, 2) on is body.
  std::uint32_t max_row = 0, max_col = 0;
  std::map<std::uint32_t, const XlsxCell*> tws_labels, twa_labels;
  std::vector<const XlsxCell*> body;
  for (const auto& c : sheet.cells) {
    if (is_empty_cell(c)) continue;
    max_row = std::max(max_row, c.row);
    max_col = std::max(max_col, c.col);
    if (c.row == 1 && c.col >= 2) tws_labels[c.col] = &c;
    if (c.col == 1 && c.row >= 2) twa_labels[c.row] = &c;
    if (c.row >= 2 && c.col >= 2) body.push_back(&c);
  }
  // A sheet whose non-empty cells all lie in its first row or first column is Empty, e.g. one
  // holding only the header row.
  if (max_row <= 1 || max_col <= 1) return SheetGrid::Empty;
  if (body.empty()) return SheetGrid::NoNumericData;
  // Cells come out column by column, top to bottom within each column, whatever order the reader
  // gave them in.
  std::stable_sort(body.begin(), body.end(), [](const XlsxCell* a, const XlsxCell* b) {
    return a->col != b->col ? a->col < b->col : a->row < b->row;
  });
  for (const XlsxCell* c : body) {
    GridCell g;
    double v = 0;
    // The skipped cell is recorded in readable form: booleans as TRUE/FALSE, numbers through
    // to_string, text as is.
    if (!label_number(c, v)) {  // a speed that is not a number
      skipped.not_a_number(c->kind == XlsxCell::Kind::Bool ? (c->number != 0 ? "TRUE" : "FALSE")
                           : c->kind == XlsxCell::Kind::Number ? std::to_string(c->number)
                                                               : c->text);
      continue;
    }
    g.speed = v;
    double label = 0;
    // A missing or non-numeric label leaves that label field at GridCell's default; the speed is
    // still kept.
    if (auto it = tws_labels.find(c->col); it != tws_labels.end() && label_number(it->second, label)) g.tws_label = label;
    if (auto it = twa_labels.find(c->row); it != twa_labels.end() && label_number(it->second, label)) g.twa_label = label;
    out.push_back(g);
  }
  return SheetGrid::Cells;
}

}  // namespace

std::vector<std::string> grid_sheet_names(const std::vector<std::string>& configurations) {
  // Workbooks refuse sheet names holding / \ [ ] : * ? or ending in an apostrophe; a sail named
  // "J1/J2" would otherwise fail the whole export. Each such character becomes "_" (one byte for
  // one, so the 31-character cut is unchanged) before names are made distinct, so two names that
  // only differ there still get two sheets. The configuration's own text stays in the cells.
  const auto sheet_safe = [](std::string name) {
    for (char& c : name)
      if (std::string_view("/\\[]:*?").find(c) != std::string_view::npos) c = '_';
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    return name;
  };
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const auto& conf : configurations) {
    const std::string full = "Polar " + conf;
    std::string name = sheet_safe(utf8_prefix(full, kSheetNameMax));
    // Collisions are checked case-insensitively. Each retry cuts the full name to leave room for
    // "~k", e.g. "Polar J1/J2" and "Polar J1:J2" both become "Polar J1_J2", so the second is named
    // "Polar J1_J2~2".
    for (int k = 2; taken.count(ascii_lower(name)); ++k) {
      std::string suffix(1, '~');
      suffix += std::to_string(k);
      name = sheet_safe(utf8_prefix(full, kSheetNameMax - suffix.size())) + suffix;
    }
    taken.insert(ascii_lower(name));
    names.push_back(name);
  }
  return names;
}

// One configuration gives a file named after it with '+', space and '/' as '_', e.g. "J1 + Main"
// gives "polar_J1___Main.xlsx"; none or several give "polar_selected.xlsx".
std::string default_export_file_name(const std::vector<std::string>& configurations) {
  if (configurations.size() != 1) return "polar_selected.xlsx";
  std::string name = configurations.front();
  for (auto& c : name)
    if (c == '+' || c == ' ' || c == '/') c = '_';
  return "polar_" + name + ".xlsx";
}

// Returns true only once the workbook has been committed; each failure prints one line and returns
// false, and nothing is written before every requested configuration has rows.
bool export_polar_workbook(const RecordTable& polar, const std::vector<std::string>& requested,
                           const std::optional<std::string>& file_path, const std::string& default_dir,
                           bool only_polar_sheet) {
  try {
    if (polar.empty()) {
      console::print("Error: No polar data available");
      return false;
    }
    if (const auto missing = missing_polar_columns(polar); !missing.empty()) {
      console::print("Error: Missing required columns in polar data: " + join(missing, ", "));
      return false;
    }
    std::vector<std::vector<std::size_t>> rows;
    for (const auto& name : requested) {
      // A requested configuration with no rows ends the whole export, before the target file is
      // touched.
      rows.push_back(rows_of_configuration(polar, name));
      if (rows.back().empty()) {
        console::print("Error: Sail configuration '" + name + "' not found in polar data");
        return false;
      }
    }
    const std::string path = file_path ? *file_path : (fs::path(default_dir) / default_export_file_name(requested)).string();

    std::vector<ExportedSail> exported;
    for (std::size_t i = 0; i < requested.size(); ++i) {
      if (rows[i].empty()) {
        console::print("Warning: No data available for sail configuration '" + requested[i] + "' - skipping");
        continue;
      }
      // A sail whose pivot is empty is skipped with a warning; the export carries on with the
      // others.
      PolarGrid grid = mean_grid(polar, rows[i]);
      if (grid.empty()) {
        console::print("Warning: No data after pivoting for sail '" + requested[i] + "' - skipping");
        continue;
      }
      exported.push_back({requested[i], std::move(rows[i]), std::move(grid)});
    }
    if (exported.empty()) {
      console::print("Error: No valid data to export for selected sails");
      return false;
    }
    // max_bsp feeds the Sailect sheet; write_workbook ignores it when only the polar sheets are
    // written.
    const RecordTable max_bsp = max_bsp_table(polar);
    try {
      // Write failures get their own message; any other exception reaches the outer handler.
      write_workbook(path, polar, requested, exported, max_bsp, only_polar_sheet);
    } catch (const WorkbookWriteError& e) {
      console::print(std::string("Error exporting to Excel: ") + e.what());
      return false;
    }
    console::print("Successfully exported polar data to " + path);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error exporting polar data to Excel: ") + e.what());
    return false;
  }
}

// With replace_existing, current rows whose configuration appears among the imported rows are
// dropped first; rows with a null configuration, or a table lacking the column, are kept. Imported
// rows always come last, e.g. current A, B plus imported B gives A then the new B.
RecordTable merge_imported_rows(const RecordTable& current, const RecordTable& imported, bool replace_existing) {
  if (current.empty()) return imported;
  RecordTable out;
  if (replace_existing) {
    std::set<std::string> targets;
    const Column& ic = *imported.column(kSailConfiguration);
    for (std::size_t i = 0; i < imported.num_rows(); ++i) targets.insert(ic.texts()[i]);
    std::vector<std::size_t> keep;
    const Column* cc = current.column(kSailConfiguration);
    for (std::size_t i = 0; i < current.num_rows(); ++i)
      if (!cc || cc->is_null(i) || !targets.count(cc->get(i).to_string())) keep.push_back(i);
    out = current.take(keep);
  } else {
    out = current;
  }
  out.append(imported);
  return out;
}

// Returns the merged table, or nullopt after printing why. A missing sheet, an unreadable one or
// one without usable cells is warned about and skipped; the import fails only when no sheet yields
// rows or something throws.
std::optional<RecordTable> import_polar_workbook(const std::string& file_path,
                                                 const std::vector<std::pair<std::string, std::string>>& sheet_to_sail,
                                                 bool replace_existing,
                                                 const std::function<RecordTable()>& read_current,
                                                 SkippedCells* skipped) {
  try {
    std::error_code ec;
    if (!fs::exists(file_path, ec)) {
      console::print("Error: Excel file not found: " + file_path);
      return std::nullopt;
    }
    // The current table is read before the workbook is opened and is used only by the final merge.
    const RecordTable current = read_current();
    XlsxReader reader(file_path);
    RecordTable imported = empty_polar_table();
    for (const auto& [sheet_name, target] : sheet_to_sail) {
      if (!reader.has_sheet(sheet_name)) {
        console::print("Warning: Sheet '" + sheet_name + "' not found, skipping.");
        continue;
      }
      XlsxSheet sheet;
      try {
        sheet = reader.read_sheet(sheet_name);
      } catch (const std::exception& e) {
        console::print("Warning: Failed to read sheet '" + sheet_name + "': " + e.what());
        continue;
      }
      std::vector<GridCell> cells;
      SkippedCells sheet_skipped;
      switch (grid_cells(sheet, cells, sheet_skipped)) {
        case SheetGrid::Empty: console::print("Warning: Sheet '" + sheet_name + "' is empty, skipping."); continue;
        case SheetGrid::NoNumericData:
          console::print("Warning: Sheet '" + sheet_name + "' has no numeric data after cleaning, skipping.");
          continue;
        case SheetGrid::Cells: break;
      }
      append_polar_rows(imported, target, cells, &sheet_skipped);
      if (sheet_skipped.total() > 0)
        console::print("Warning: Sheet '" + sheet_name + "': " + sheet_skipped.describe() + ".");
      // Each sheet's skipped cells are reported on their own and also added to the caller's total
      // when one is asked for.
      if (skipped) skipped->add(sheet_skipped);
    }
    if (imported.empty()) {
      console::print("Error: No valid sheets to import.");
      return std::nullopt;
    }
    return merge_imported_rows(current, imported, replace_existing);
  } catch (const std::exception& e) {
    console::print(std::string("Error importing polar data: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace skv::polar
