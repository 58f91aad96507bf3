/*
 * Shows the latest AIS positions, one row per vessel, in one of two column layouts chosen at
 * construction. show_rows keeps a copy of the rows, and fill() rebuilds every cell from that copy
 * in the current position format. Because of this, a change of display setting redraws the same
 * data through the on_change hook. fit_columns then sets each column's width after every fill and
 * resize, wrapping the columns that hold words when the viewport is narrower than the one-line
 * total. The size hints report the one-line and wrapped widths so that layouts can offer either.
 */
#include "ui/widgets/ais_positions_table_widget.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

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
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // fit_columns sizes them
  horizontalHeader()->setStretchLastSection(true);
  setWordWrap(true);
  setAccessibleName("AIS Positions");
  setAccessibleDescription("Latest recorded position of each followed vessel");
  // The form of positions is a display setting: the same rows, shown again.
  theme::on_change(this, [this] { fill(); });
  // Sets the headers with no rows, so an empty table still shows its columns.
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
  // Sorting is turned off before items are set, because with sorting on, Qt can move a row while
  // it is still being filled.
  setSortingEnabled(false);
  clearContents();
  setColumnCount(static_cast<int>(header.size()));
  setHorizontalHeaderLabels(header);
  setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const auto& row = rows_[static_cast<std::size_t>(r)];
    // Cells are formatted from rows_ on every fill rather than stored, so a changed position
    // format shows without new data.
    const std::vector<std::string> cells = navigation_copy_ ? row.navigation_cells(format) : row.ais_manager_cells(format);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      // QTableWidgetItem shows its text as plain text; read-only through its flags as well as
      // the view's edit triggers.
      auto* item = new QTableWidgetItem(display_text(cells[static_cast<std::size_t>(c)]));
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      setItem(r, c, item);
    }
  }
  fit_columns();
  // The column widths have changed, so layouts must read the size hints again.
  updateGeometry();
}

bool AISPositionsTableWidget::wraps(int column) const {
  // A vessel's name and the date and time of its report have words; the figures have none.
  const QString header = horizontalHeaderItem(column) ? horizontalHeaderItem(column)->text() : QString();
  // The choice rests on header text compared with the first and eighth AIS manager headers. A
  // column wraps only when its header matches one of them.
  return header == QLatin1String(kAisManagerPositionHeaders[0]) || header == QLatin1String(kAisManagerPositionHeaders[7]);
}

int AISPositionsTableWidget::one_line_width(int column) const {
  // The wider of the cells' hint and the header's hint, so neither is cut.
  return std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
}

int AISPositionsTableWidget::wrapped_width(int column) const {
  // The delegate's margins around the text, as sizeHintForColumn counts them.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
  int widest_word = 0;
  const QFontMetrics metrics = fontMetrics();
  for (int r = 0; r < rowCount(); ++r) {
    const QTableWidgetItem* cell = item(r, column);
    if (!cell) continue;
    for (const QString& word : cell->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
      widest_word = std::max(widest_word, metrics.horizontalAdvance(word));
  }
  // Wide enough for the longest single word plus margins, but never narrower than the header. A
  // widest word of 80 px with 7 px margins gives 88.
  return std::max(horizontalHeader()->sectionSizeHint(column), widest_word + margins + 1);
}

int AISPositionsTableWidget::width_for(bool wrap) const {
  int width = 0;
  for (int c = 0; c < columnCount(); ++c) width += wrap && wraps(c) ? wrapped_width(c) : one_line_width(c);
  return width;
}

void AISPositionsTableWidget::fit_columns() {
  // Whether to wrap is decided against the one-line widths. Once wrapping, only the word columns
  // narrow.
  wrapped_ = viewport()->width() < width_for(false);
  for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, wrapped_ && wraps(c) ? wrapped_width(c) : one_line_width(c));
  // Rows grow where wrapped text now takes more lines, and shrink again when it no longer wraps.
  resizeRowsToContents();
}

void AISPositionsTableWidget::resizeEvent(QResizeEvent* event) {
  // The base class runs first so the viewport already has its new width when fit_columns reads it.
  QTableWidget::resizeEvent(event);
  fit_columns();
}

QSize AISPositionsTableWidget::minimumSizeHint() const {
  // The columns' own widths, not their sections': the last section stretches to the table.
  const int chrome = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  return QSize(chrome + width_for(true), QTableWidget::minimumSizeHint().height());
}

QSize AISPositionsTableWidget::sizeHint() const {
  const int chrome = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  return QSize(chrome + width_for(false), QTableWidget::sizeHint().height());
}

}  // namespace skv::ui
