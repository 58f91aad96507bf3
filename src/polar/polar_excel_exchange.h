#pragma once
// Polar workbooks: export of grid sheets (and, for a full export, the Sailect grid, the metadata
// and the raw rows) and import of grid sheets from any XLSX workbook. The polar manager reads and
// writes the polar file around these; every line here goes to the console.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/record_table.h"
#include "polar/polar_grid.h"

namespace skv::polar {

// Sheet names, in order and made distinct, for the grid sheets of the configurations:
// "Polar " + configuration cut to 31 characters. When two cut names collide, the later one ends
// in "~2", "~3", ... within the 31 characters.
std::vector<std::string> grid_sheet_names(const std::vector<std::string>& configurations);

// "polar_{name}.xlsx" with "+", blanks and "/" of the configuration turned into "_".
std::string default_export_file_name(const std::vector<std::string>& configurations);

// Writes the workbook of the requested configurations from the polar table as read.
// default_dir is where the file goes when file_path is absent (created when missing).
bool export_polar_workbook(const RecordTable& polar, const std::vector<std::string>& requested,
                           const std::optional<std::string>& file_path, const std::string& default_dir,
                           bool only_polar_sheet);

// Reads the mapped sheets (sheet name -> target configuration, in order) of the workbook and
// returns the polar to store: the current rows (without those of the imported configurations when
// replace_existing) followed by the new ones. nullopt after a failure, whose line is printed.
// read_current is called once, after the file is found to exist. Cells left out are counted in
// skipped, when given, and each sheet that lost some says so on the console.
std::optional<RecordTable> import_polar_workbook(const std::string& file_path,
                                                 const std::vector<std::pair<std::string, std::string>>& sheet_to_sail,
                                                 bool replace_existing,
                                                 const std::function<RecordTable()>& read_current,
                                                 SkippedCells* skipped = nullptr);

// The current polar with the new rows joined as the import rules say.
RecordTable merge_imported_rows(const RecordTable& current, const RecordTable& imported, bool replace_existing);

}  // namespace skv::polar
