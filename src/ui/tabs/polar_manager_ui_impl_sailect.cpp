// The Sailect face of the Polar Manager tab: the switch between diagram and table, the compact
// and detailed grids, the grid itself and the panel shown when the filters leave nothing.
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>

#include <spdlog/logger.h>

#include <stdexcept>

#include "polar/polar_manager_interface.h"
#include "ui/charts/sailect_renderer.h"
#include "ui/tabs/polar_manager_ui_impl.h"
#include "ui/theme.h"

namespace skv::ui {

// Both branches read the boxes before switching, so the view that appears draws the current
// selection. Only one of plot_area_ and sailect_area_ is visible at a time, and the granularity
// button is shown only with Sailect.
void PolarManagerUIImpl::toggle_canvas() {
  const polar::SailSelection selection = selected_sails();
  const std::vector<double> tws = checked_tws();
  if (!sailect_shown_) {
    plot_area_->hide();
    sailect_area_->show();
    sailect_shown_ = true;
    switch_button_->setText("Switch to Polar");
    plot_group_->setTitle("Sailect");
    granularity_button_->show();
    show_sailect(selection, tws);
    return;
  }
  sailect_area_->hide();
  plot_area_->show();
  sailect_shown_ = false;
  switch_button_->setText("Switch to Sailect");
  plot_group_->setTitle("Polar Diagram");
  granularity_button_->hide();
  display_polar_plot(selection, tws);
}

void PolarManagerUIImpl::show_sailect(const polar::SailSelection& selection, const std::vector<double>& tws) {
  // The TWS check comes first, so when both lists are empty the TWS message is the one shown.
  // Emptiness is judged from the boxes, not from selection.
  if (tws.empty()) {
    display_filter_message("Please select at least one TWS bin to display data");
  } else if (checked_sails().empty()) {
    display_filter_message("Please select at least one sail configuration to display data");
  } else {
    // Once a sail is checked, selection holds either one configuration as text or several as a
    // list, so exactly one of these pointers is non-null and only that optional is passed on.
    const auto* list = std::get_if<std::vector<std::string>>(&selection);
    const auto* one = std::get_if<std::string>(&selection);
    display_max_bsp_table(one ? std::optional<std::string>(*one) : std::nullopt, tws,
                          list ? std::optional<std::vector<std::string>>(*list) : std::nullopt);
  }
}

void PolarManagerUIImpl::toggle_granularity() {
  // The flag and label flip even when nothing is redrawn below, so the next grid built uses the
  // new granularity.
  detailed_ = !detailed_;
  granularity_button_->setText(detailed_ ? "Switch to global view" : "Switch to detailed view");
  const std::vector<double> tws = checked_tws();
  const std::vector<std::string> sails = checked_sails();
  // One checked sail goes as the single configuration and several as the list, the same split
  // selected_sails makes.
  if (tws.empty() || sails.empty()) return;  // the area keeps what it shows
  if (sails.size() == 1) {
    display_max_bsp_table(sails.front(), tws, std::nullopt);
  } else {
    display_max_bsp_table(std::nullopt, tws, sails);
  }
}

void PolarManagerUIImpl::clear_sailect_area() {
  QLayout* layout = sailect_area_->layout();
  // takeAt(0) until it returns null empties the layout. Widgets are hidden at once but deleted
  // only when the event loop runs deleteLater, so the QPointers are reset by hand rather than left
  // to notice the deletion.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  sailect_table_ = nullptr;
  sailect_canvas_ = nullptr;
}

void PolarManagerUIImpl::display_max_bsp_table(const std::optional<std::string>& sail_configuration,
                                               const std::optional<std::vector<double>>& tws_filters,
                                               const std::optional<std::vector<std::string>>& sail_configurations) {
  // Each early return here leaves the area untouched, so the previous grid or message panel stays
  // visible. The area is cleared only once filtered rows are known to exist.
  if (!polar_manager_) {
    logger()->warn("Polar manager not initialized");
    return;
  }
  try {
    const RecordTable max_bsp = polar_manager_->get_max_bsp_by_tws_twa();
    if (max_bsp.empty()) {
      logger()->info("No data available for max BSP table");
      return;
    }
    charts::SailectSelection selection;
    selection.sail_configurations = sail_configurations;
    selection.sail_configuration = sail_configuration;
    selection.tws_filters = tws_filters;
    const std::vector<std::size_t> rows = charts::sailect_rows(max_bsp, selection);
    if (rows.empty()) {
      logger()->info("No data available after applying filters");
      return;
    }
    clear_sailect_area();

    auto grid = std::make_shared<charts::SailectGrid>(charts::build_sailect_grid(max_bsp, rows, detailed_));
    // The throw is caught below and logged. The area was already cleared, so it is left empty in
    // this case.
    if (grid->empty()) {
      throw std::runtime_error(detailed_ ? "no wind speed or angle to show"
                                         : "no even wind speed or five-degree angle to show in the compact view");
    }
    // The lookup may add configurations to the shared colour map, so a configuration keeps the
    // colour it has in the check-box list.
    grid->colors = colors_.lookup(grid->configurations);
    grid->weak_samples = polar_manager_->polar_settings().weak_samples;
    // Header and body get separate content objects over this one const grid, so both parts draw
    // the same data.
    std::shared_ptr<const charts::SailectGrid> shared = grid;

    // Header and body share one width derived from the area's width. The header is fixed at 50 px,
    // and the body height comes from the number of TWA rows and the granularity.
    const int width = charts::sailect_canvas_width_px(sailect_area_->width());
    auto* header = new FigureCanvas(
        std::make_shared<charts::SailectFigureContent>(shared, charts::SailectFigureContent::Part::Header));
    header->setObjectName("sailect_header_canvas");
    header->setFixedSize(width, 50);
    header->set_image_folder(QString::fromStdString(data_dir()));
    auto* body = new ScrollableFigureCanvas(
        std::make_shared<charts::SailectFigureContent>(shared, charts::SailectFigureContent::Part::Body));
    body->setObjectName("sailect_body_canvas");
    body->setFixedSize(width, charts::sailect_body_height_px(grid->twa.size(), detailed_));
    body->set_image_folder(QString::fromStdString(data_dir()));

    auto* table = new FixedHeaderTableWidget(sailect_area_);
    table->setObjectName("sailect_table");
    table->setMinimumSize(600, 400);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table->set_header(header);
    table->set_body(body);
    sailect_area_->layout()->addWidget(table);
    sailect_table_ = table;
    sailect_canvas_ = body;
    // With table as the context object, Qt drops the callback if the table is destroyed within the
    // 100 ms. Once the event loop has run, it scrolls the body back to the left edge and repaints
    // both parts.
    QTimer::singleShot(100, table, [table] {
      table->body_area()->horizontalScrollBar()->setValue(0);
      if (table->header()) table->header()->update();
      if (table->body()) table->body()->update();
      table->update();
    });
  } catch (const std::exception& e) {
    logger()->error("Failed to display max BSP table: {}", e.what());
  }
}

QWidget* PolarManagerUIImpl::build_empty_panel(const QString& message) {
  auto* panel = new QWidget(sailect_area_);
  panel->setObjectName("sailect_empty_panel");
  auto* row = new QHBoxLayout(panel);
  // The %1 id selector is filled with each frame's object name. Without it, the rule would also
  // style the QLabels inside, because QLabel derives from QFrame.
  const QString box = "QFrame#%1 { background-color: #f8f9fa; border: 1px solid #dee2e6; border-radius: 8px; }";

  auto* left = new QFrame(panel);
  left->setObjectName("sailect_message_box");
  theme::style(left, box.arg("sailect_message_box"));
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(20, 20, 20, 20);
  lv->addStretch();
  auto* sign = new QLabel(QString::fromUtf8("ℹ️"), left);
  sign->setAlignment(Qt::AlignCenter);
  theme::style(sign, "font-size: 48px; color: #6c757d; border: none; background: transparent;");
  sign->setAccessibleName("Information");
  lv->addWidget(sign);
  auto* text = new QLabel(left);
  text->setObjectName("sailect_message");
  // Plain text keeps any markup-like characters in the message from being read as rich text.
  text->setTextFormat(Qt::PlainText);
  text->setText(message);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  theme::style(text,
      "font-size: 16px; font-weight: bold; color: #495057; padding: 20px; background-color: #e9ecef;"
      " border-radius: 6px; border: none;");
  lv->addWidget(text);
  lv->addStretch();
  // The message box and the legend box split the row's width 7 to 3.
  row->addWidget(left, 7);

  auto* right = new QFrame(panel);
  right->setObjectName("sailect_legend_box");
  theme::style(right, box.arg("sailect_legend_box"));
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(10, 10, 10, 10);
  rv->setSpacing(5);
  auto* title = new QLabel("Sail Configurations", right);
  theme::style(title, "font-size: 16px; font-weight: bold; color: #212529; border: none; background: transparent;");
  rv->addWidget(title);
  auto* none = new QLabel("No data available", right);
  theme::style(none, "font-size: 14px; font-style: italic; color: #6c757d; border: none; background: transparent;");
  rv->addWidget(none);
  rv->addStretch();
  row->addWidget(right, 3);
  return panel;
}

void PolarManagerUIImpl::display_filter_message(const QString& message) {
  try {
    // The panel is added even if clearing throws, so the message still appears.
    clear_sailect_area();
  } catch (const std::exception& e) {
    logger()->debug("Error cleaning up old canvas2 in filter message: {}", e.what());
  }
  sailect_area_->layout()->addWidget(build_empty_panel(message));
}

}  // namespace skv::ui
