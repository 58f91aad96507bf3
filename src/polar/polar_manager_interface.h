#pragma once
// The polar manager: builds the polar table from the recorded races, answers the queries of the
// Polar Manager and Navigation tabs, and exchanges polars with workbooks and twa/tws text files.
// Failures never raise: they are printed and give the empty polar table, an empty list, false,
// 0.0 or a titled figure.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/local_time.h"
#include "core/record_table.h"
#include "core/value.h"
#include "polar/polar_figure.h"

namespace skv::polar {
class PolarSnapshot;
}  // namespace skv::polar

namespace skv {

class PolarManagerInterface {
 public:
  virtual ~PolarManagerInterface() = default;

  // Every recorded row of every race, with source_file (the race id); an empty table with the
  // columns twa, tws, boat_speed, source_file when there is none.
  virtual RecordTable read_sailing_data() = 0;

  // Earliest and latest datetime_log of every recorded race among the texts that read as times;
  // none when there is none or the store cannot be read. Reads that one column only.
  virtual std::optional<std::pair<Timestamp, Timestamp>> get_recorded_time_range() { return std::nullopt; }

  // Builds the polar from df (or from every recorded race when df is null), within the time
  // window [start_datetime, end_datetime] (each null, a timestamp or a date-time text), and,
  // when save, replaces the polar file (file_path is where to write without a polar store).
  virtual RecordTable create_polar_data(const RecordTable* df = nullptr,
                                        const std::optional<std::string>& file_path = std::nullopt, bool save = true,
                                        const Value& start_datetime = Value(), const Value& end_datetime = Value()) = 0;

  // The polar table as stored, or the empty polar table.
  virtual RecordTable read_polar_data(const std::optional<std::string>& file_path = std::nullopt) = 0;
  // Distinct configurations in stored order; {"default"} when there is none.
  virtual std::vector<std::string> get_sail_configurations(const std::optional<std::string>& file_path = std::nullopt) = 0;
  // Distinct TWS bins, ascending.
  virtual std::vector<double> get_tws_bins(const std::optional<std::string>& file_path = std::nullopt) = 0;

  // The polar diagram as a figure model (the tab's renderer draws it). sail_color_map: colour
  // text per configuration, or null for the default colours.
  virtual polar::PolarFigure create_polar_plot_figure(
      const polar::SailSelection& sail_configuration = {}, const std::optional<std::string>& file_path = std::nullopt,
      const std::optional<std::vector<double>>& tws_filters = std::nullopt,
      const std::map<std::string, std::string>* sail_color_map = nullptr) = 0;

  // Writes one grid sheet per configuration and, unless only_polar_sheet, the "Sailect Data",
  // "Metadata" and "Raw Data" sheets. Without a path the file goes to the polar export folder.
  virtual bool export_polar_to_excel(const std::vector<std::string>& sail_configurations,
                                     const std::optional<std::string>& file_path = std::nullopt,
                                     bool only_polar_sheet = false) = 0;
  // Imports grid sheets (sheet name -> target configuration, in order) into the polar file.
  virtual bool import_polar_from_excel(const std::string& file_path,
                                       const std::vector<std::pair<std::string, std::string>>& sheet_to_sail_mapping,
                                       bool replace_existing = true) = 0;

  // The fastest configuration per (TWS_bin, TWA_bin) cell.
  virtual RecordTable get_max_bsp_by_tws_twa(const std::optional<std::string>& file_path = std::nullopt) = 0;
  // Target boat speed in knots for the live wind under the configuration; 0.0 when the polar
  // has nothing for it. Cheap on an unchanged polar file: the Navigation tab calls it for every
  // decoded record.
  virtual double calculate_target_speed(double twa, double tws, const std::string& sail_configuration = "default") = 0;
  // The default polar as calculate_target_speed reads it, parsed and immutable, for callers that
  // make many lookups (the performance engine keeps it and asks again about once a second); null
  // when there is no readable polar. A missing file gives null without a console line. Any thread.
  virtual std::shared_ptr<const polar::PolarSnapshot> current_polar() { return nullptr; }

  // calculate_target_speed for callers that must tell a speed from "nothing found": nothing when
  // the polar could not be read (polar_read false; the reason is on the console) or holds no
  // cell for the configuration near the wind given.
  virtual std::optional<double> find_target_speed(double twa, double tws, const std::string& sail_configuration,
                                                  bool& polar_read) {
    polar_read = true;
    const double v = calculate_target_speed(twa, tws, sail_configuration);
    if (v > 0.0) return v;
    return std::nullopt;
  }

  // The "twa/tws" matrix text of one configuration, for routing and chart-plotting programs;
  // separator ',' writes it as CSV.
  virtual bool export_polar_to_text(const std::string& sail_configuration, const std::string& file_path,
                                    char separator = ';') = 0;
  // Reads such a text into the configuration, replacing its rows or adding beside them.
  virtual bool import_polar_from_text(const std::string& file_path, const std::string& sail_configuration,
                                      bool replace_existing = true) = 0;
  // After an import: how many cells of the file were left out and why ("3 cells skipped: 2 speeds
  // that are not numbers ('ten', 'NaN'), 1 without a numeric angle or wind speed label"), for the
  // user's message; empty when every cell was read.
  virtual std::string last_import_skipped() const { return {}; }
};

}  // namespace skv
