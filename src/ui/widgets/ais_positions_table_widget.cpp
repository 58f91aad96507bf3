#include "ui/widgets/ais_positions_table_widget.h"

#include <QHeaderView>

#include "ui/display_text.h"

namespace skv::ui {

AISPositionsTableWidget::AISPositionsTableWidget(QWidget* parent, bool navigation_copy)
    : QTableWidget(parent), navigation_copy_(navigation_copy) {
  setObjectName("ais_positions_table");
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAlternatingRowColors(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  setAccessibleName("AIS Positions");
  setAccessibleDescription("Latest recorded position of each followed vessel");
  show_rows({});
}

QStringList AISPositionsTableWidget::headers() const {
  QStringList out;
  if (navigation_copy_) {
    for (const char* h : kNavigationPositionHeaders) out << QString::fromUtf8(h);
  } else {
    for (const char* h : kAisManagerPositionHeaders) out << QString::fromUtf8(h);
  }
  return out;
}

void AISPositionsTableWidget::show_rows(const std::vector<AisPositionRow>& rows) {
  const QStringList header = headers();
  setSortingEnabled(false);
  clearContents();
  setColumnCount(static_cast<int>(header.size()));
  setHorizontalHeaderLabels(header);
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto& row = rows[static_cast<std::size_t>(r)];
    const std::vector<std::string> cells = navigation_copy_ ? row.navigation_cells() : row.ais_manager_cells();
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      // QTableWidgetItem shows its text as plain text; read-only through its flags as well as
      // the view's edit triggers.
      auto* item = new QTableWidgetItem(display_text(cells[static_cast<std::size_t>(c)]));
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      setItem(r, c, item);
    }
  }
  resizeColumnsToContents();
  horizontalHeader()->setStretchLastSection(true);
}

}  // namespace skv::ui
