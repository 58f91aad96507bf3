#pragma once
// The add/edit dialog of the AIS Manager tab: an MMSI and a vessel name, returned as typed
// (the inventory keeps MMSIs as text and checks nothing). GUI thread only.

#include <QDialog>
#include <QLineEdit>
#include <QString>

namespace skv::ui {

class AISDialog : public QDialog {
  Q_OBJECT
 public:
  // Title "Add AIS", or "Edit AIS" with the fields filled when editing.
  AISDialog(QWidget* parent, bool editing, const QString& mmsi = {}, const QString& vessel_name = {});

  QString mmsi() const { return mmsi_input_->text(); }
  QString vessel_name() const { return vessel_name_input_->text(); }
  QLineEdit* mmsi_input() const { return mmsi_input_; }
  QLineEdit* vessel_name_input() const { return vessel_name_input_; }

 private:
  QLineEdit* mmsi_input_;
  QLineEdit* vessel_name_input_;
};

}  // namespace skv::ui
