#include "ui/widgets/ais_positions_table_widget.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

#include "ui/display_text.h"
#include "ui/theme.h"

namespace skv::ui {

AISPositionsTableWidget::AISPositionsTableWidget(QWidget* parent, bool navigation_copy)
    : QTableWidget(parent), navigation_copy_(navigation_copy) {
  setObjectName("ais_positions_table");
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAlternatingRowColors(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  setAccessibleName("AIS Positions");
  setAccessibleDescription("Latest recorded position of each followed vessel");
  // The form of positions is a display setting: the same rows, shown again.
  theme::on_change(this, [this] { fill(); });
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
  rows_ = rows;
  fill();
}

void AISPositionsTableWidget::fill() {
  const QStringList header = headers();
  const PositionFormat format = theme::position_format();
  setSortingEnabled(false);
  clearContents();
  setColumnCount(static_cast<int>(header.size()));
  setHorizontalHeaderLabels(header);
  setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const auto& row = rows_[static_cast<std::size_t>(r)];
    const std::vector<std::string> cells = navigation_copy_ ? row.navigation_cells(format) : row.ais_manager_cells(format);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      // QTableWidgetItem shows its text as plain text; read-only through its flags as well as
      // the view's edit triggers.
      auto* item = new QTableWidgetItem(display_text(cells[static_cast<std::size_t>(c)]));
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      setItem(r, c, item);
    }
  }
  resizeColumnsToContents();
  updateGeometry();
}

QSize AISPositionsTableWidget::minimumSizeHint() const {
  // The columns' own widths, not their sections': the last section stretches to the table.
  int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < columnCount(); ++c)
    width += std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
  return QSize(width, QTableWidget::minimumSizeHint().height());
}

QSize AISPositionsTableWidget::sizeHint() const {
  return QSize(minimumSizeHint().width(), QTableWidget::sizeHint().height());
}

}  // namespace skv::ui
