#pragma once
// The AIS positions table, as the AIS Manager tab (nine columns, with the stored datetime_log)
// and the Navigation tab (eight, freshness under "Last Refresh") show it. The rows come from
// load_ais_position_rows; the widget keeps the rows it shows, to show them again when the crew
// changes the form of positions (ui.position_format).
//
// Every column is as wide as its header and its widest cell, so a position or the freshness is
// never cut or pushed behind a scroll bar. When the table is narrower than that, the columns whose
// cells hold several words (a vessel's name, the time of a report) take the width of their longest
// word and their cells wrap onto more lines: the text shown stays whole and unchanged. The table
// asks its layout for the wrapped width at least and the one-line width by preference.
//
// Cells are read-only plain text (names and numbers from the radio are never taken as markup),
// and the table stays a QTableWidget so that assistive technology reads every cell.
// GUI thread only.

#include <QTableWidget>

#include <vector>

#include "ais/ais_positions_table.h"

namespace skv::ui {

class AISPositionsTableWidget : public QTableWidget {
  Q_OBJECT
 public:
  // navigation_copy: false for the AIS Manager tab's nine columns, true for the Navigation
  // tab's eight.
  AISPositionsTableWidget(QWidget* parent, bool navigation_copy);

  // Replaces every row (and sets the headers again); an empty list leaves no rows.
  void show_rows(const std::vector<AisPositionRow>& rows);
  // No rows (a failed or empty refresh).
  void clear_rows() { show_rows({}); }

  bool navigation_copy() const { return navigation_copy_; }
  // The header texts of this copy, in column order.
  QStringList headers() const;

  // Wide enough for every column whole (and the vertical scroll bar): wrapped at least, on one
  // line by preference.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // True while the many-word columns wrap their cells.
  bool wrapped() const { return wrapped_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fill();
  // Column widths and row heights for the viewport's width.
  void fit_columns();
  bool wraps(int column) const;
  int one_line_width(int column) const;
  int wrapped_width(int column) const;
  int width_for(bool wrap) const;

  bool navigation_copy_;
  bool wrapped_ = false;
  std::vector<AisPositionRow> rows_;
};

}  // namespace skv::ui
