#pragma once
// The rows of a list that may be long (an inventory of hundreds of thousands of records) for a
// QListView or a QComboBox. A row is its record's id; its text is made from the id when a view
// first asks for it (a view shows a screenful) and kept until the next reset, so that filling
// the list costs a copy of the ids, not a widget item and a text per record. A record removed
// from its inventory after the reset keeps the text it was shown with, or shows none.
//
// A list with check boxes keeps each row's check state here. Where the crew may flip them, the
// view does it on a click on the box or the space key (setData, then user_toggled); the program
// sets them with set_checked, which is not the crew's doing and says nothing. Rows are selected
// in the view as usual.
//
// GUI thread only.

#include <QAbstractListModel>
#include <QComboBox>
#include <QListView>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skv::ui {

class LazyListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // The id of a row, as a text, under this role (Qt::UserRole, as list widget items carry it).
  static constexpr int kIdRole = Qt::UserRole;

  // The text of the record of this id, made once per row and reset.
  using TextOf = std::function<QString(const std::string& id)>;
  // A row's data for the roles a list adds to its text (the shown text itself, colours, fonts,
  // further user roles), from the row's made text and its check state; an invalid QVariant
  // leaves the role to the model (the text, the id, the check state) or to the view.
  using Look = std::function<QVariant(int role, const QString& text, bool checked)>;

  enum class Checks {
    None,       // no check boxes
    Shown,      // check boxes that show a state the crew cannot change here
    Flippable,  // check boxes the crew flips
  };

  explicit LazyListModel(QObject* parent = nullptr);

  // Replaces every row: ids in list order (shared, so that two views of the same records do not
  // copy them), their check boxes, and which rows are checked, by place.
  void reset(std::shared_ptr<const std::vector<std::string>> ids, TextOf text_of, Checks checks = Checks::None,
             std::vector<bool> checked = {});
  void clear();
  // The roles the look adds; set once, before the rows.
  void set_look(Look look) { look_ = std::move(look); }
  // Asks the views to draw every row again (the look changed with the theme).
  void restyle();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int size() const { return static_cast<int>(ids_ ? ids_->size() : 0); }
  const std::string& id_at(int row) const { return (*ids_)[static_cast<std::size_t>(row)]; }
  // The row of an id (the first, when an id is listed twice), or -1.
  int row_of(const std::string& id) const;
  QString text_at(int row) const;
  bool flippable() const { return checks_ == Checks::Flippable; }
  bool checked(int row) const { return checked_[static_cast<std::size_t>(row)]; }
  void set_checked(int row, bool on);
  // The ids of the checked rows, in list order.
  std::vector<std::string> checked_ids() const;

 signals:
  // The view flipped a row's check box (the crew clicked it, pressed space, or assistive
  // technology toggled it); the new state is in the model already.
  void user_toggled(int row);

 private:
  void changed(int row);

  std::shared_ptr<const std::vector<std::string>> ids_;
  TextOf text_of_;
  Look look_;
  Checks checks_ = Checks::None;
  std::vector<bool> checked_;
  mutable std::vector<QString> texts_;
  mutable std::vector<bool> made_;
};

// The view shows the model's rows as a list of the theme (theme::mark_as_list) that takes one
// row's height for all: measuring each row would read them all (fit_rows lets a short list
// measure its rows).
void show_list(QListView* view, LazyListModel* model);
// The drop-down list shows the model's rows; its view takes one row's height for all.
void show_in(QComboBox* combo, LazyListModel* model);
// A drop-down list over such a model: up to a thousand entries it is as wide as its longest one,
// as drop-downs are; beyond, as wide as a typical entry, since measuring them all would read
// every row at its first show. Call it after each reset.
void fit_to_entries(QComboBox* combo);
// A list over such a model: up to a thousand rows each row takes its own height (a long row
// that wraps shows whole); beyond, one row's height serves all. Call it after each reset.
void fit_rows(QListView* view);

}  // namespace skv::ui
