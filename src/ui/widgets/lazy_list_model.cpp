/*
 * A list model over a shared vector of ids whose display texts are made only when a row is first
 * asked for, then cached. reset() replaces the ids, the text function, the check mode and the
 * check states together inside one model reset. Check states change either through setData, which
 * also emits user_toggled, or through set_checked, which emits only dataChanged. The free helpers
 * attach the model to views and combo boxes. They also turn on uniform item sizes, so a view does
 * not measure thousands of rows one by one.
 */
#include "ui/widgets/lazy_list_model.h"

#include <algorithm>

#include "ui/theme.h"

namespace skv::ui {

LazyListModel::LazyListModel(QObject* parent) : QAbstractListModel(parent) {}

void LazyListModel::reset(std::shared_ptr<const std::vector<std::string>> ids, TextOf text_of, Checks checks,
                          std::vector<bool> checked) {
  // The reset brackets every member change, so views never see ids and caches of different
  // lengths.
  beginResetModel();
  ids_ = std::move(ids);
  text_of_ = std::move(text_of);
  checks_ = checks;
  const std::size_t n = ids_ ? ids_->size() : 0;
  checked_ = std::move(checked);
  // Missing check states are filled with false and extra ones are dropped, so checked_ always has
  // one entry per id.
  checked_.resize(n, false);
  texts_.assign(n, QString());
  // Every text cache is cleared, so text_of_ is called again on a row's next display.
  made_.assign(n, false);
  endResetModel();
}

// A null id vector gives zero rows.
void LazyListModel::clear() { reset(nullptr, nullptr); }

void LazyListModel::restyle() {
  // Every row is marked changed, so views ask again for all roles, including those answered by
  // look_.
  if (size() > 0) emit dataChanged(index(0), index(size() - 1));
}

// A flat list: only the invisible root has rows.
int LazyListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

QString LazyListModel::text_at(int row) const {
  const auto r = static_cast<std::size_t>(row);
  // text_of_ runs at most once per row between resets; made_ separates "not made" from an empty
  // text.
  if (!made_[r]) {
    texts_[r] = text_of_ ? text_of_((*ids_)[r]) : QString();
    made_[r] = true;
  }
  return texts_[r];
}

QVariant LazyListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= size()) return {};
  const int row = index.row();
  if (role == Qt::CheckStateRole) {
    // With no check mode, no check box is shown at all.
    if (checks_ == Checks::None) return {};
    return static_cast<int>(checked(row) ? Qt::Checked : Qt::Unchecked);
  }
  if (role == kIdRole) return QString::fromStdString(id_at(row));
  // Without look_, roles other than display are answered without making the row's text.
  if (role != Qt::DisplayRole && !look_) return {};
  const QString text = text_at(row);
  if (look_) {
    QVariant v = look_(role, text, checks_ != Checks::None && checked(row));
    // An invalid QVariant from look_ falls through to the default answer.
    if (v.isValid()) return v;
  }
  return role == Qt::DisplayRole ? QVariant(text) : QVariant();
}

bool LazyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check state changes are accepted, and only in a mode where the user may flip the box.
  if (!index.isValid() || index.row() >= size() || role != Qt::CheckStateRole || !flippable()) return false;
  const bool on = value.toInt() == Qt::Checked;
  // Setting the state the row already has succeeds without emitting anything.
  if (on == checked(index.row())) return true;
  checked_[static_cast<std::size_t>(index.row())] = on;
  changed(index.row());
  // Emitted only for changes made through setData, never for set_checked.
  emit user_toggled(index.row());
  return true;
}

Qt::ItemFlags LazyListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Rows show a user-checkable box only when they can be flipped.
  if (flippable()) f |= Qt::ItemIsUserCheckable;
  return f;
}

int LazyListModel::row_of(const std::string& id) const {
  if (!ids_) return -1;
  // A linear search: the first matching id wins, and -1 means not found or no ids.
  const auto it = std::find(ids_->begin(), ids_->end(), id);
  return it == ids_->end() ? -1 : static_cast<int>(it - ids_->begin());
}

void LazyListModel::set_checked(int row, bool on) {
  // Out-of-range rows and unchanged states are ignored; this path emits no user_toggled.
  if (row < 0 || row >= size() || checked(row) == on) return;
  checked_[static_cast<std::size_t>(row)] = on;
  changed(row);
}

std::vector<std::string> LazyListModel::checked_ids() const {
  std::vector<std::string> out;
  for (int row = 0; row < size(); ++row)
    if (checked(row)) out.push_back(id_at(row));
  return out;
}

void LazyListModel::changed(int row) {
  const QModelIndex at = index(row);
  emit dataChanged(at, at);
}

void show_list(QListView* view, LazyListModel* model) {
  theme::mark_as_list(view);
  // Every row is taken to be as tall as the first, so the view does not lay out each text.
  view->setUniformItemSizes(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setModel(model);
}

void show_in(QComboBox* combo, LazyListModel* model) {
  combo->setModel(model);
  // The same uniform sizing is set on the combo box's popup list when that list is a QListView.
  if (auto* view = qobject_cast<QListView*>(combo->view())) view->setUniformItemSizes(true);
}

namespace {
// Above this many rows, measuring each row's size is skipped.
constexpr int kMeasured = 1000;  // entries a view may measure one by one
}  // namespace

// A list with more than 1000 rows gets uniform sizes, and a shorter one is measured row by row.
void fit_rows(QListView* view) { view->setUniformItemSizes(view->model() && view->model()->rowCount() > kMeasured); }

void fit_to_entries(QComboBox* combo) {
  constexpr int kTypicalLength = 32;
  // With more than 1000 entries, the width comes from 32 typical characters instead of measuring
  // every entry.
  const bool many = combo->count() > kMeasured;
  // Unchanged settings are left alone: the width of a short list is measured once, at its first
  // show, as before.
  combo->setMinimumContentsLength(many ? kTypicalLength : 0);
  combo->setSizeAdjustPolicy(many ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                  : QComboBox::AdjustToContentsOnFirstShow);
}

}  // namespace skv::ui
