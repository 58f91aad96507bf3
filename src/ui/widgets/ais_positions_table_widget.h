#pragma once
// The AIS positions table, as the AIS Manager tab (nine columns, with the stored datetime_log)
// and the Navigation tab (eight, freshness under "Last Refresh") show it. The rows come from
// load_ais_position_rows; the widget keeps the rows it shows, to show them again when the crew
// changes the form of positions (ui.position_format).
//
// Every column is as wide as its header and its widest cell, and the table asks its layout for
// the width of all of them, so a position or the freshness is never cut or pushed behind a
// scroll bar while the window has room.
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

  // Wide enough for every column whole (and the vertical scroll bar).
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 private:
  void fill();

  bool navigation_copy_;
  std::vector<AisPositionRow> rows_;
};

}  // namespace skv::ui
