#pragma once
// The Polar Manager tab with its Sailect view. The selection lives in the check boxes: every
// refresh rebuilds both lists fully checked, and a configuration keeps its colour while the set
// of configurations is unchanged. Builds, imports and exports run on a worker thread behind a
// modal progress dialog; their messages and events come on the GUI thread.
//
// GUI thread only. The polar manager is shared with the main window (and the Navigation tab).

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/base_ui_component.h"
#include "ui/charts/sail_color_map.h"
#include "ui/tabs/polar_manager_ui_interface.h"
#include "ui/widgets/colored_checkbox_widget.h"
#include "ui/widgets/fixed_header_table_widget.h"
#include "ui/widgets/scrollable_figure_canvas.h"

class QSplitter;

namespace skv::ui {

class PolarManagerUIImpl : public BaseUIComponent, public PolarManagerUIInterface {
  Q_OBJECT
 public:
  // polar_manager may be null: every action then says "Polar manager not initialized".
  PolarManagerUIImpl(QWidget* parent, const std::string& data_dir, std::shared_ptr<PolarManagerInterface> polar_manager);
  ~PolarManagerUIImpl() override;

  void setup_ui() override;
  void update_ui() override;
  Json get_config() const override;
  void set_config(const Json& config) override;

  void create_polar_data(const Value& start_datetime = Value(), const Value& end_datetime = Value()) override;
  void display_polar_plot(const std::optional<polar::SailSelection>& sail_configuration = std::nullopt,
                          const std::optional<std::vector<double>>& tws_filters = std::nullopt) override;
  bool export_polar_data(const std::string& sail_configuration = {},
                         const std::optional<std::string>& file_path = std::nullopt,
                         bool only_polar_sheet = false) override;
  QWidget* get_figure_canvas() override { return plot_area_; }

  void toggle_canvas() override;
  void toggle_granularity() override;
  void display_max_bsp_table(const std::optional<std::string>& sail_configuration = std::nullopt,
                             const std::optional<std::vector<double>>& tws_filters = std::nullopt,
                             const std::optional<std::vector<std::string>>& sail_configurations = std::nullopt) override;
  // The empty-selection panel of the Sailect area.
  void display_filter_message(const QString& message);

  void set_polar_manager(std::shared_ptr<PolarManagerInterface> polar_manager, const std::string& data_dir) override;
  void set_services(const ServiceSet& services) override;

  // The user actions behind the buttons.
  void open_build_dialog();
  void export_all_selected();
  void export_single_polar();
  void import_polar();
  void select_all_sails(bool checked);
  void select_all_tws(bool checked);

  // Read-outs for the main window, tests and benchmarks.
  const std::vector<std::pair<std::string, ColoredCheckboxWidget*>>& sail_rows() const { return sail_rows_; }
  const std::vector<std::pair<double, QCheckBox*>>& tws_rows() const { return tws_rows_; }
  const std::map<std::string, std::string>& color_map() const { return colors_.colors(); }
  ScrollableFigureCanvas* plot_canvas() const { return plot_canvas_; }
  FigureCanvas* sailect_canvas() const { return sailect_canvas_; }
  FixedHeaderTableWidget* sailect_table() const { return sailect_table_; }
  QWidget* sailect_area() const { return sailect_area_; }
  bool sailect_shown() const { return sailect_shown_; }
  bool detailed_view() const { return detailed_; }
  int filter_handling_runs() const { return filter_runs_; }
  // Colours of the configurations (the tab's colour lookup; may grow the colour map).
  std::vector<std::string> colors_for(const std::vector<std::string>& configurations) {
    return colors_.lookup(configurations);
  }

 private:
  // The selection as the boxes give it: one configuration as text, none as the empty text,
  // several as the list.
  polar::SailSelection selected_sails() const;
  std::vector<std::string> checked_sails() const;
  std::vector<double> checked_tws() const;
  // A change of any box (not while a bulk change is under way).
  void on_filter_changed();
  void run_filter_handling();
  // The Sailect area for the filters: the grid, or the panel saying which filter is empty.
  void show_sailect(const polar::SailSelection& selection, const std::vector<double>& tws);
  // The steps of setup_ui, in order.
  void apply_style_sheet(QWidget* root);
  QGroupBox* build_actions_group(QWidget* root);
  QSplitter* build_filter_lists(QWidget* root);
  QGroupBox* build_plot_group(QWidget* root);

  void rebuild_sail_list(const std::vector<std::string>& configurations);
  void rebuild_tws_list(const std::vector<double>& bins);
  void clear_sailect_area();
  bool has_manager(bool with_box);
  QWidget* build_empty_panel(const QString& message);

  std::shared_ptr<PolarManagerInterface> polar_manager_;
  charts::SailColorMap colors_;
  std::vector<std::pair<std::string, ColoredCheckboxWidget*>> sail_rows_;
  std::vector<std::pair<double, QCheckBox*>> tws_rows_;

  QGroupBox* plot_group_ = nullptr;
  QPushButton* switch_button_ = nullptr;
  QPushButton* granularity_button_ = nullptr;
  QWidget* sail_list_ = nullptr;
  QVBoxLayout* sail_list_layout_ = nullptr;
  QWidget* tws_list_ = nullptr;
  QVBoxLayout* tws_list_layout_ = nullptr;
  QLabel* no_tws_label_ = nullptr;
  QWidget* plot_area_ = nullptr;
  QWidget* sailect_area_ = nullptr;
  QPointer<ScrollableFigureCanvas> plot_canvas_;
  QPointer<FigureCanvas> sailect_canvas_;
  QPointer<FixedHeaderTableWidget> sailect_table_;

  bool sailect_shown_ = false;
  bool detailed_ = false;
  bool bulk_change_ = false;  // Select All / Deselect All: one filter handling at the end
  bool busy_ = false;         // a build, import or export is under way
  int filter_runs_ = 0;
};

}  // namespace skv::ui
