/*
 * Tests the polar exchange from both sides. Hand-built zip archives exercise the xlsx reader. The
 * exporter writes workbooks that the same reader then checks cell by cell. The importer reads
 * those sheets back and merges them with the current polar, which a callback supplies. The twa/tws
 * text format is checked for round trips, separators and its account of skipped cells. Console
 * output is captured so every warning and error line is compared exactly. Each file is written
 * inside a temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <cmath>
#include <filesystem>

#include "core/console.h"
#include "polar/polar_excel_exchange.h"
#include "polar/polar_text_exchange.h"
#include "polar/xlsx_reader.h"
#include "polar_test_support.h"
#include "test_support.h"
#include "xlsx_test_support.h"

namespace skv::polar {
namespace {

namespace fs = std::filesystem;
using test::polar_of;
using test::PolarRow;
using test::rows_of;

// Cell text as the reader sees it: numbers shortest, texts as they are.
std::map<std::string, std::string> cells_of(const XlsxSheet& sheet) {
  std::map<std::string, std::string> out;
  for (const auto& c : sheet.cells) {
    std::string ref;
    // Turns the 1-based column into letters in bijective base 26. For column 28, (28-1)%26 = 1
    // gives 'B' and the column becomes 27/26 = 1. Then 0%26 gives 'A' and the column becomes 0, so
    // the result is "AB".
    for (std::uint32_t col = c.col; col > 0; col = (col - 1) / 26) ref.insert(ref.begin(), static_cast<char>('A' + (col - 1) % 26));
    ref += std::to_string(c.row);
    char buf[64];
    // Numbers and booleans are printed with to_chars in its shortest round-trip form, so 19.0/3
    // reads "6.333333333333333" and a true boolean reads "1". Every other kind contributes its
    // text unchanged.
    out[ref] = c.kind == XlsxCell::Kind::Number || c.kind == XlsxCell::Kind::Bool ? std::string(buf, std::to_chars(buf, buf + 64, c.number).ptr) : c.text;
  }
  return out;
}

// Built once and shared by every test. Main+J1 has no (12, 50) cell, so its grid has a gap. The
// speeds 19/3, 0.1+0.2 and 7.123456789012345 need many digits to survive a round trip.
const RecordTable& sample_polar() {
  static const RecordTable t = polar_of({{"Main+J1", 10, 40, 19.0 / 3},
                                         {"Main+J1", 10, 50, 6.1},
                                         {"Main+J1", 12, 40, 0.1 + 0.2},
                                         {"Code0", 10, 50, 6.4},
                                         {"Code0", 12, 60, 7.123456789012345}});
  return t;
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(XlsxReaderTest, ReadsSharedInlineAndSparseCells) {
  test::TempDir dir;
  const std::string path = dir.file("book.xlsx");
  // The sheet mixes several cell forms: shared strings (t="s" indexes the <si> list), an inline
  // string, a "str" cell, a styled cell with no value, a row and cells without references, and a
  // boolean. Shared string 0 joins two runs, "TW" and "A " with its space kept.
  test::write_zip(path, test::workbook_members(
                            {{"Polar X", R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>10.5</v></c>)"
                                         R"(<c r="C1" t="inlineStr"><is><t>12</t></is></c><c r="E1" t="s"><v>1</v></c></row>)"
                                         R"(<row r="2"><c r="A2"><v>40</v></c><c r="B2" s="3"/><c r="C2" t="str"><v>6.25</v></c></row>)"
                                         R"(<row><c><v>50</v></c><c><v>6.5</v></c><c t="b"><v>1</v></c></row>)"},
                             {"Other", ""}},
                            R"(<si><r><t>TW</t></r><r><t xml:space="preserve">A </t></r></si><si><t>speed</t></si>)"));
  XlsxReader reader(path);
  EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"Polar X", "Other"}));
  const auto cells = cells_of(reader.read_sheet("Polar X"));
  // B2 has no value, so it is absent. The unreferenced row becomes row 3 and its cells take
  // columns A to C by position. D1 is never written, yet E1 keeps its own reference.
  EXPECT_EQ(cells, (std::map<std::string, std::string>{{"A1", "TWA "}, {"B1", "10.5"}, {"C1", "12"}, {"E1", "speed"},
                                                       {"A2", "40"}, {"C2", "6.25"}, {"A3", "50"}, {"B3", "6.5"}, {"C3", "1"}}));
  EXPECT_TRUE(reader.read_sheet("Other").cells.empty());
}

// Each file breaks exactly one thing, and the error text names that thing.
TEST(XlsxReaderTest, RefusesWhatIsNotASoundWorkbook) {
  test::TempDir dir;
  test::write_file(dir.path() / "text.xlsx", "TWA_bin;10\n40;5\n");
  test::write_zip(dir.file("no_workbook.xlsx"), {{"xl/other.xml", "<a/>"}});
  // The <c> element is never closed.
  test::write_zip(dir.file("bad_sheet.xlsx"), test::workbook_members({{"S", "<row><c><v>1</v></row>"}}));
  test::write_zip(dir.file("bad_ref.xlsx"), test::workbook_members({{"S", R"(<row><c r="A0"><v>1</v></c></row>)"}}));
  // XFE is one column past XFD, the last column a workbook allows.
  test::write_zip(dir.file("huge_ref.xlsx"), test::workbook_members({{"S", R"(<row><c r="XFE1"><v>1</v></c></row>)"}}));
  test::write_zip(dir.file("bad_number.xlsx"), test::workbook_members({{"S", R"(<row><c r="A1"><v>abc</v></c></row>)"}}));
  // Two megabytes of blanks inflate from a few kilobytes: over this reader's one-megabyte cap.
  auto bomb = test::workbook_members({{"S", std::string(2 << 20, ' ')}});
  test::write_zip(dir.file("bomb.xlsx"), bomb);

  auto open_error = [&](const std::string& name) {
    try {
      XlsxReader r(dir.file(name));
      return std::string();
    } catch (const XlsxError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_NE(open_error("text.xlsx").find("not a zip archive"), std::string::npos);
  EXPECT_NE(open_error("no_workbook.xlsx").find("no 'xl/workbook.xml' part"), std::string::npos);

  // Opening these files succeeds; the failure comes only from read_sheet, with the given limits or
  // the defaults.
  auto sheet_error = [&](const std::string& name, XlsxLimits limits = {}) {
    try {
      XlsxReader r(dir.file(name), limits);
      r.read_sheet("S");
      return std::string();
    } catch (const XlsxError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_NE(sheet_error("bad_sheet.xlsx").find("malformed XML"), std::string::npos);
  EXPECT_NE(sheet_error("bad_ref.xlsx").find("bad cell reference 'A0'"), std::string::npos);
  EXPECT_NE(sheet_error("huge_ref.xlsx").find("bad cell reference 'XFE1'"), std::string::npos);
  EXPECT_NE(sheet_error("bad_number.xlsx").find("not a number"), std::string::npos);
  XlsxLimits small;
  small.max_part_bytes = 1 << 20;
  EXPECT_NE(sheet_error("bomb.xlsx", small).find("inflates to more than 1 MB"), std::string::npos);
  // With default limits the same 2 MB part reads, so the default cap is above that size.
  EXPECT_EQ(sheet_error("bomb.xlsx"), "");
  XlsxLimits few_cells;
  few_cells.max_cells = 1;
  // One row with two cells is enough to exceed a max_cells of 1.
  test::write_zip(dir.file("cells.xlsx"), test::workbook_members({{"S", R"(<row><c><v>1</v></c><c><v>2</v></c></row>)"}}));
  EXPECT_NE(sheet_error("cells.xlsx", few_cells).find("more than 1 cells"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Export

TEST(PolarWorkbookExport, FullExportLayout) {
  test::TempDir dir;
  const std::string path = dir.file("out/full.xlsx");
  console::Capture out;
  ASSERT_TRUE(export_polar_workbook(sample_polar(), {"Main+J1"}, path, dir.str(), false));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"Successfully exported polar data to " + path}));

  XlsxReader book(path);
  EXPECT_EQ(book.sheet_names(), (std::vector<std::string>{"Polar Main+J1", "Sailect Data", "Metadata", "Raw Data"}));
  const auto grid = cells_of(book.read_sheet("Polar Main+J1"));
  // TWS labels run across row 1 and TWA labels down column A. 0.1+0.2 shows as "0.3" because the
  // writer keeps 16 significant digits. C3, the missing (12, 50) cell, is not written.
  EXPECT_EQ(grid, (std::map<std::string, std::string>{{"A1", "TWA_bin"}, {"B1", "10"}, {"C1", "12"}, {"A2", "40"},
                                                      {"B2", "6.333333333333333"}, {"C2", "0.3"}, {"A3", "50"}, {"B3", "6.1"}}));

  // Winners: (10,40) Main+J1, (10,50) Code0, (12,40) Main+J1, (12,60) Code0. Three angle rows, so
  // the legend starts at row 3 + 4.
  const auto sailect = cells_of(book.read_sheet("Sailect Data"));
  // B3 is TWS 10, TWA 50, where Code0's 6.4 beats Main+J1's 6.1. C3 is absent because no
  // configuration has a speed at (12, 50).
  EXPECT_EQ(sailect.at("B3"), "6.4");
  EXPECT_EQ(sailect.at("C4"), "7.123456789012345");
  EXPECT_EQ(sailect.count("C3"), 0u);
  EXPECT_EQ(sailect.at("A7"), "Sail Configuration Legend:");
  // Legend entries are listed in name order, Code0 before Main+J1.
  EXPECT_EQ(sailect.at("A8"), "Code0");
  EXPECT_EQ(sailect.at("A9"), "Main+J1");
  const std::string styles = test::zip_member(path, "xl/styles.xml");
  // Two fill colours appear in the styles part, and a third one does not, matching the two
  // distinct winners.
  EXPECT_NE(styles.find("FFFF3333"), std::string::npos);
  EXPECT_NE(styles.find("FF3399CC"), std::string::npos);
  EXPECT_EQ(styles.find("FFFFAA33"), std::string::npos);  // only two winners

  const auto meta = cells_of(book.read_sheet("Metadata"));
  EXPECT_EQ(meta.at("A1"), "Property");
  EXPECT_EQ(meta.at("A2"), "Sail Configuration");
  EXPECT_EQ(meta.at("B2"), "Main+J1");
  EXPECT_EQ(meta.at("A3"), "Export Date");
  // Only the format of the date is checked, since its value depends on when the test runs.
  EXPECT_TRUE(parse_iso8601(meta.at("B3")).has_value());
  EXPECT_EQ(meta.at("B4"), "2");
  EXPECT_EQ(meta.at("B5"), "2");

  // Raw Data holds only the selected configuration's three rows below the header, so row 5 is
  // empty. Column E records the selected sail for each row.
  const auto raw = cells_of(book.read_sheet("Raw Data"));
  EXPECT_EQ(raw.at("E1"), "_selected_sail");
  EXPECT_EQ(raw.at("A4"), "Main+J1");
  EXPECT_EQ(raw.at("B4"), "12");
  EXPECT_EQ(raw.at("C4"), "40");
  EXPECT_EQ(raw.at("E4"), "Main+J1");
  EXPECT_EQ(raw.count("A5"), 0u);
}

TEST(PolarWorkbookExport, SeveralConfigurationsAndOnlyThePolarSheets) {
  test::TempDir dir;
  RecordTable polar = sample_polar();
  polar.append(polar_of({{"Empty", 10, 40, 0}}));
  // Clears the validity of the appended speed, so "Empty" has a row but no speed at all.
  polar.column("boat_speed")->validity().back() = 0;  // a configuration whose grid is empty
  console::Capture out;
  // With no path given, the file is named polar_selected.xlsx inside the directory passed next.
  ASSERT_TRUE(export_polar_workbook(polar, {"Code0", "Empty", "Main+J1"}, std::nullopt, dir.str(), false));
  EXPECT_TRUE(out.contains("Warning: No data after pivoting for sail 'Empty' - skipping"));
  const std::string path = dir.file("polar_selected.xlsx");
  XlsxReader book(path);
  EXPECT_EQ(book.sheet_names(), (std::vector<std::string>{"Polar Code0", "Polar Main+J1", "Sailect Data", "Metadata", "Raw Data"}));
  const auto meta = cells_of(book.read_sheet("Metadata"));
  EXPECT_EQ(meta.at("A2"), "Selected Sails");
  // The skipped "Empty" configuration is still listed and counted in the metadata.
  EXPECT_EQ(meta.at("B2"), "Code0, Empty, Main+J1");
  EXPECT_EQ(meta.at("A4"), "Sail Count");
  EXPECT_EQ(meta.at("B4"), "3");
  EXPECT_EQ(meta.at("A5"), "Number of TWS Bins (example)");
  EXPECT_EQ(meta.at("B5"), "2");

  // Setting the flag to true writes only the polar sheet. A single sail names the file after
  // itself, with '+' becoming '_'.
  ASSERT_TRUE(export_polar_workbook(polar, {"Main+J1"}, std::nullopt, dir.str(), true));
  XlsxReader single(dir.file("polar_Main_J1.xlsx"));
  EXPECT_EQ(single.sheet_names(), (std::vector<std::string>{"Polar Main+J1"}));
}

TEST(PolarWorkbookExport, RefusalsWriteNoFile) {
  test::TempDir dir;
  const std::string path = dir.file("x.xlsx");
  struct Case {
    const char* name;
    RecordTable polar;
    std::vector<std::string> sails;
    std::string line;
  };
  // Each case fails before anything is written, and the console shows exactly one error line.
  const std::vector<Case> cases = {
      {"no polar", empty_polar_table(), {"Main"}, "Error: No polar data available"},
      {"absent", sample_polar(), {"Main+J1", "Genoa"}, "Error: Sail configuration 'Genoa' not found in polar data"},
      {"nothing asked", sample_polar(), {}, "Error: No valid data to export for selected sails"},
  };
  for (const auto& c : cases) {
    console::Capture out;
    EXPECT_FALSE(export_polar_workbook(c.polar, c.sails, path, dir.str(), false)) << c.name;
    EXPECT_EQ(out.lines(), (std::vector<std::string>{c.line})) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
  // The directory must stay empty, so a refused export leaves behind neither its target nor any
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0) << "temporary files left";
}

TEST(PolarWorkbookExport, SheetNamesAreCutTo31CharactersAndKeptDistinct) {
  // The "Polar " prefix plus the name is cut to 31 characters, the sheet-name limit of workbooks.
  const auto names = grid_sheet_names({"Main+J1", "Mainsail-Full+Jib-Heavy-Number1", "Mainsail-Full+Jib-Heavy-Number2", "Ĝénoa"});
  EXPECT_EQ(names[0], "Polar Main+J1");
  EXPECT_EQ(names[1], "Polar Mainsail-Full+Jib-Heavy-N");
  EXPECT_EQ(names[1].size(), 31u);
  // This name clashes with the previous one once both are cut, so "~2" replaces its last
  // characters and the length stays 31. Multi-byte names that fit are kept whole.
  EXPECT_EQ(names[2], "Polar Mainsail-Full+Jib-Heavy~2");
  EXPECT_EQ(names[3], "Polar Ĝénoa");
  // Spaces, '+' and '/' all become underscores in the file name.
  EXPECT_EQ(default_export_file_name({"Main+J1 heavy/2"}), "polar_Main_J1_heavy_2.xlsx");
}

TEST(PolarWorkbookExport, NamesWorkbooksRefuseBecomeUnderscoresAndComeBackByImport) {
  test::TempDir dir;
  const std::string path = dir.file("odd.xlsx");
  const RecordTable polar = polar_of({{"J1/J2", 10, 40, 6.2},
                                      {"J1/J2", 12, 40, 6.6},
                                      {"J1_J2", 10, 40, 5.0},
                                      {"Main:[A]*?\\", 10, 45, 6.0},
                                      {"Code0'", 10, 50, 6.4}});
  EXPECT_EQ(grid_sheet_names({"J1/J2", "J1_J2", "Main:[A]*?\\", "Code0'"}),
            (std::vector<std::string>{"Polar J1_J2", "Polar J1_J2~2", "Polar Main__A____", "Polar Code0_"}));
  console::Capture out;
  ASSERT_TRUE(export_polar_workbook(polar, {"J1/J2", "J1_J2", "Main:[A]*?\\", "Code0'"}, path, dir.str(), false))
      << out.lines().front();
  XlsxReader book(path);
  EXPECT_EQ(book.sheet_names(), (std::vector<std::string>{"Polar J1_J2", "Polar J1_J2~2", "Polar Main__A____",
                                                          "Polar Code0_", "Sailect Data", "Metadata", "Raw Data"}));
  // The configurations' own texts stay in the cells.
  const auto meta = cells_of(book.read_sheet("Metadata"));
  EXPECT_EQ(meta.at("B2"), "J1/J2, J1_J2, Main:[A]*?\\, Code0'");
  const auto raw = cells_of(book.read_sheet("Raw Data"));
  EXPECT_EQ(raw.at("A2"), "J1/J2");

  // The import reads the sheet under the name the user gives it (the dialog proposes "J1_J2").
  const auto merged = import_polar_workbook(path, {{"Polar J1_J2", "J1/J2"}}, true, [&] { return polar; });
  ASSERT_TRUE(merged.has_value());
  std::vector<PolarRow> back;
  for (const auto& r : rows_of(*merged))
    if (std::get<0>(r) == "J1/J2") back.push_back(r);
  EXPECT_EQ(back, (std::vector<PolarRow>{{"J1/J2", 10, 40, 6.2}, {"J1/J2", 12, 40, 6.6}}));
}

// ---------------------------------------------------------------------------------------------
// Import

TEST(PolarWorkbookImport, FullExportThenImportLeavesTheSpeedsUnchanged) {
  test::TempDir dir;
  const std::string path = dir.file("round.xlsx");
  console::Capture out;
  ASSERT_TRUE(export_polar_workbook(sample_polar(), {"Main+J1", "Code0"}, path, dir.str(), false));
  // Drops the export's success line, so the import must print nothing at all.
  out.clear();
  const auto merged = import_polar_workbook(path, {{"Polar Main+J1", "Main+J1"}, {"Polar Code0", "Code0"}}, true,
                                            [] { return sample_polar(); });
  ASSERT_TRUE(merged.has_value());
  EXPECT_TRUE(out.lines().empty());
  // A built polar is sorted by wind then angle within a configuration; the import unfolds the
  // grid in that order, so the rows come back as they were (configurations in mapping order).
  // The workbook writer keeps 16 significant digits: a speed needing 17 comes back within 1e-15
  // of itself, every other one exactly.
  const std::vector<PolarRow> expected{{"Main+J1", 10, 40, 19.0 / 3},
                                       {"Main+J1", 10, 50, 6.1},
                                       {"Main+J1", 12, 40, 0.1 + 0.2},
                                       {"Code0", 10, 50, 6.4},
                                       {"Code0", 12, 60, 7.123456789012345}};
  const auto got = rows_of(*merged);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::get<0>(got[i]), std::get<0>(expected[i])) << i;
    EXPECT_EQ(std::get<1>(got[i]), std::get<1>(expected[i])) << i;
    EXPECT_EQ(std::get<2>(got[i]), std::get<2>(expected[i])) << i;
    // Row 2 is 0.1+0.2, the one speed needing 17 digits, so it is compared with a relative
    // tolerance.
    if (i == 2) {
      EXPECT_NEAR(std::get<3>(got[i]), std::get<3>(expected[i]), 1e-15 * std::get<3>(expected[i]));
    } else {
      EXPECT_EQ(std::get<3>(got[i]), std::get<3>(expected[i])) << i;
    }
  }
}

TEST(PolarWorkbookImport, CleansLabelsAndReplacesOrKeepsRows) {
  test::TempDir dir;
  const std::string path = dir.file("in.xlsx");
  // Sheet layout: the A1 label is text, the header "12" is an inline string that still counts as a
  // wind speed, and "fast" is not a number. Row 3 is missing, C4 holds "n/a" and row 5 is labelled
  // "x".
  test::write_zip(path, test::workbook_members(
                            {{"Polar X", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>TWA</t></is></c><c r="B1"><v>10.5</v></c>)"
                                         R"(<c r="C1" t="inlineStr"><is><t>12</t></is></c><c r="D1" t="inlineStr"><is><t>fast</t></is></c></row>)"
                                         R"(<row r="2"><c r="A2"><v>40.5</v></c><c r="B2"><v>5.5</v></c><c r="C2"><v>6.25</v></c><c r="D2"><v>1</v></c></row>)"
                                         R"(<row r="4"><c r="A4"><v>51.5</v></c><c r="B4"><v>6.5</v></c><c r="C4" t="inlineStr"><is><t>n/a</t></is></c></row>)"
                                         R"(<row r="5"><c r="A5" t="inlineStr"><is><t>x</t></is></c><c r="B5"><v>9</v></c></row>)"},
                             {"Polar Empty", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>10</v></c></row>)"},
                             {"Polar Labels", R"(<row r="1"><c r="B1"><v>10</v></c></row><row r="2"><c r="A2"><v>40</v></c></row>)"}}));
  const RecordTable current = polar_of({{"A", 10, 40, 5.0}, {"X", 20, 90, 8.0}, {"X", 10, 40, 1.0}});
  // Labels are rounded to whole numbers with halves going to the even neighbour. 10.5 becomes 10,
  // 40.5 becomes 40, 51.5 becomes 52.
  const std::vector<PolarRow> imported{{"X", 10, 40, 5.5}, {"X", 10, 52, 6.5}, {"X", 12, 40, 6.25}};

  console::Capture out;
  // The mapping covers four cases: a missing sheet, a sheet with only a header row, a sheet with
  // labels but no speeds, and Z mapped twice. Each is skipped with its own warning, and the import
  // still succeeds.
  const auto replaced = import_polar_workbook(path, {{"Polar X", "X"}, {"Missing", "Y"}, {"Polar Empty", "Z"}, {"Polar Labels", "Z"}},
                                              true, [&] { return current; });
  ASSERT_TRUE(replaced.has_value());
  // The rows are the same as without the count; the cells left out are said.
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"Warning: Sheet 'Polar X': 3 cells skipped: 1 speed that is not a number "
                                                   "('n/a'), 2 without a numeric angle or wind speed label.",
                                                   "Warning: Sheet 'Missing' not found, skipping.",
                                                   "Warning: Sheet 'Polar Empty' is empty, skipping.",
                                                   "Warning: Sheet 'Polar Labels' has no numeric data after cleaning, skipping."}));
  std::vector<PolarRow> expected{{"A", 10, 40, 5.0}};
  expected.insert(expected.end(), imported.begin(), imported.end());
  // Replacing drops the old X rows, keeps A, and appends the imported rows after the kept ones.
  EXPECT_EQ(rows_of(*replaced), expected);

  // Keeping leaves all current rows, the old X rows included, ahead of the imported rows.
  const auto kept = import_polar_workbook(path, {{"Polar X", "X"}}, false, [&] { return current; });
  expected = rows_of(current);
  expected.insert(expected.end(), imported.begin(), imported.end());
  EXPECT_EQ(rows_of(*kept), expected);
}

// Numbers no boat or wind can have are left out with their reason, in a workbook as in a text
// file: kept, a speed of 1e308 becomes a target of absurd speed.
TEST(PolarImport, ImpossibleCellsAreSkippedWithTheirReason) {
  // Thirteen cells fall outside the ranges. In row 40 they are the TWS -3 cell, -7 and the TWS 101
  // cell. All four cells of row 900 are out. Row 180 loses three (TWS -3, 1e308, TWS 101), and row
  // 0 loses three (TWS -3, 100.5, TWS 101).
  const std::string text =
      "twa/tws;-3;8;100;101\n"
      "40;5;6.2;-7;9\n"
      "900;5;6;7;8\n"
      "180;5;1e308;100;9\n"
      "0;0;100.5;0;9\n";
  // The edges themselves (TWA 0 and 180, TWS and speed 0 and 100) are kept.
  const std::vector<PolarRow> kept{{"J", 8, 40, 6.2}, {"J", 100, 0, 0.0}, {"J", 100, 180, 100.0}};
  // The example list shows at most three reasons before "...".
  const std::string reason =
      "13 cells skipped: 13 outside TWA 0-180, TWS 0-100 kn, speed 0-100 kn ('TWS -3', 'TWA 900', 'speed 1e+308', ...)";
  SkippedCells skipped;
  auto sorted = [](std::vector<PolarRow> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(sorted(rows_of(parse_polar_text(text, "J", &skipped))), sorted(kept));
  EXPECT_EQ(skipped.describe(), reason);

  // The same grid as a sheet: the same rows and the same count, said on the console.
  test::TempDir dir;
  const std::string path = dir.file("in.xlsx");
  std::string xml;
  std::istringstream lines(text);
  std::string line;
  // Rebuilds the same grid as sheet XML, with one row per line and one column per ';' cell. Only
  // A1 is a string; every other cell, including 1e308, is a numeric value.
  for (int r = 1; std::getline(lines, line); ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\">";
    std::istringstream cells(line);
    std::string cell;
    for (char col = 'A'; std::getline(cells, cell, ';'); ++col) {
      const std::string ref = std::string(1, col) + std::to_string(r);
      xml += r == 1 && col == 'A' ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + cell + "</t></is></c>"
                                  : "<c r=\"" + ref + "\"><v>" + cell + "</v></c>";
    }
    xml += "</row>";
  }
  test::write_zip(path, test::workbook_members({{"Polar J", xml}}));
  SkippedCells from_sheet;
  console::Capture out;
  // The last argument collects the skipped cells, so the count can be compared with the text
  // parser's. An empty current table makes the result hold only the imported rows.
  const auto imported = import_polar_workbook(path, {{"Polar J", "J"}}, true, [] { return RecordTable(); }, &from_sheet);
  ASSERT_TRUE(imported.has_value());
  EXPECT_EQ(sorted(rows_of(*imported)), sorted(kept));
  EXPECT_EQ(from_sheet.describe(), reason);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"Warning: Sheet 'Polar J': " + reason + "."}));
}

TEST(PolarWorkbookImport, FailuresReturnNothing) {
  test::TempDir dir;
  test::write_file(dir.path() / "text.xlsx", "not a workbook");
  test::write_zip(dir.file("bad.xlsx"), test::workbook_members({{"Polar X", "<row><c><v>1</v></row>"}}));
  struct Case {
    std::string file;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {dir.file("none.xlsx"), {"Error: Excel file not found: " + dir.file("none.xlsx")}},
      {dir.file("text.xlsx"), {"Error importing polar data: cannot open '" + dir.file("text.xlsx") +
                               "': not a zip archive (is it an .xlsx workbook?)"}},
      {dir.file("bad.xlsx"), {"Warning: Failed to read sheet 'Polar X': malformed XML in 'xl/worksheets/data1.xml': Start-end tags mismatch",
                              "Error: No valid sheets to import."}},
  };
  for (const auto& c : cases) {
    console::Capture out;
    EXPECT_FALSE(import_polar_workbook(c.file, {{"Polar X", "X"}}, true, [] { return sample_polar(); }).has_value());
    EXPECT_EQ(out.lines(), c.lines);
  }
}

// ---------------------------------------------------------------------------------------------
// twa/tws text

TEST(PolarText, RoundTripKeepsEveryCell) {
  const std::string text = format_polar_text(sample_polar(), "Main+J1");
  // The text keeps 17 significant digits (0.30000000000000004), unlike the workbook, and leaves
  // the missing (12, 50) cell empty after its ';'.
  EXPECT_EQ(text, "twa/tws;10;12\n40;6.333333333333333;0.30000000000000004\n50;6.1;\n");
  EXPECT_EQ(rows_of(parse_polar_text(text, "Main+J1")),
            (std::vector<PolarRow>{{"Main+J1", 10, 40, 19.0 / 3}, {"Main+J1", 10, 50, 6.1}, {"Main+J1", 12, 40, 0.1 + 0.2}}));
  // An unknown configuration gives an empty text, not a header.
  EXPECT_EQ(format_polar_text(sample_polar(), "Genoa"), "");
}

TEST(PolarText, ReadsEverySeparator) {
  const std::vector<PolarRow> expected{{"J", 6, 40, 5.1}, {"J", 6, 52, 5.5}, {"J", 8, 40, 6.2}};
  // Covers ';', ',', tabs and runs of spaces, CRLF endings, a blank line, a byte-order mark and
  // spaced separators, and "-" for no value. 6.4 and 7.5 round to 6 and 8, and 51.5 rounds to 52.
  const std::vector<std::string> files = {
      "twa/tws;6;8\n40;5.1;6.2\n52;5.5;\n",
      "TWA\\TWS,6,8\r\n40,5.1,6.2\r\n52,5.5,\r\n",
      "twa\t6\t8\n40\t5.1\t6.2\n\n52\t5.5\t\n",
      "twa/tws   6   8\n40  5.1  6.2\n52  5.5\n",
      "\xEF\xBB\xBFtwa ; 6.4 ; 7.5\n40 ; 5.1 ; 6.2\n51.5 ; 5.5 ; -\n",
  };
  for (const auto& f : files) EXPECT_EQ(rows_of(parse_polar_text(f, "J")), expected) << f;
  // Cells that give no row are counted with the reason; empty cells are not.
  SkippedCells skipped;
  // The skips are 'ten', 'NaN' and 'inf' as speeds. The cell 1 under the label "x" and the four
  // cells of the "foo" row have no numeric label. The empty cells under "x" and in row 60 are not
  // counted.
  EXPECT_EQ(rows_of(parse_polar_text("twa/tws;6;8;x\n40;5.1;ten;1\n52;NaN;inf;\nfoo;5;6;7;8\n60;6;;\n", "J", &skipped)),
            (std::vector<PolarRow>{{"J", 6, 40, 5.1}, {"J", 6, 60, 6.0}}));
  EXPECT_EQ(skipped.describe(),
            "8 cells skipped: 3 speeds that are not numbers ('NaN', 'ten', 'inf'), 5 without a numeric angle or wind speed label");
  // A "TWA_bin" header is refused here, and so is an empty text.
  EXPECT_THROW(parse_polar_text("TWA_bin;6\n40;5\n", "J"), std::runtime_error);
  EXPECT_THROW(parse_polar_text("", "J"), std::runtime_error);
}

}  // namespace
}  // namespace skv::polar
