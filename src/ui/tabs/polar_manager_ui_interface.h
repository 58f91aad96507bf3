#pragma once
// The Polar Manager tab: builds the polar from the recorded races, filters it by sail
// configuration and wind speed, shows it as the polar diagram or the Sailect table, and exchanges
// it with workbooks. GUI thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"
#include "polar/model/polar_figure.h"
#include "ui/base_ui_component_interface.h"

class QWidget;

namespace skv {
class PolarManagerInterface;
}

namespace skv::ui {

class PolarManagerUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Builds the polar within [start_datetime, end_datetime] (null: unbounded) and shows it.
  virtual void create_polar_data(const Value& start_datetime = Value(), const Value& end_datetime = Value()) = 0;
  // Redraws the polar diagram; a missing selection or wind-speed list is read from the boxes.
  virtual void display_polar_plot(const std::optional<polar::SailSelection>& sail_configuration = std::nullopt,
                                  const std::optional<std::vector<double>>& tws_filters = std::nullopt) = 0;
  // Exports one configuration (empty: the one checked); without a path the user picks the file.
  virtual bool export_polar_data(const std::string& sail_configuration = {},
                                 const std::optional<std::string>& file_path = std::nullopt,
                                 bool only_polar_sheet = false) = 0;
  // The plot area.
  virtual QWidget* get_figure_canvas() = 0;

  // The Sailect view: switch between diagram and table, between compact and detailed grids, and
  // draw the grid for a selection (sail_configurations, when non-empty, wins over the text).
  virtual void toggle_canvas() = 0;
  virtual void toggle_granularity() = 0;
  virtual void display_max_bsp_table(const std::optional<std::string>& sail_configuration = std::nullopt,
                                     const std::optional<std::vector<double>>& tws_filters = std::nullopt,
                                     const std::optional<std::vector<std::string>>& sail_configurations = std::nullopt) = 0;

  // After a data folder change: the new polar manager and data folder; the lists are refreshed.
  virtual void set_polar_manager(std::shared_ptr<PolarManagerInterface> polar_manager, const std::string& data_dir) = 0;
};

}  // namespace skv::ui
