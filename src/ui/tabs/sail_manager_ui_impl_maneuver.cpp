/*
 * Drives the maneuver cycle. Start asks the configuration manager to enter maneuver mode. While
 * that mode is on, clicks on sail-list rows flip their check boxes. End hands the checked ids and
 * the save-times switch to the manager, then ends the maneuver. When the view has just flipped a
 * row itself, the click that follows on that row is ignored: flipped_list_ and flipped_row_
 * remember the row until a zero-delay timer clears them on the next pass of the event loop. Start
 * and End call update_ui before raising their event, so the tab is already refreshed when the
 * event goes out.
 */
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_parts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "config/path_manager_interface.h"
#include "core/logging_setup.h"
#include "sails/ai_maneuver_predictor_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "sails/sail_impl.h"
#include "sails/sail_inventory_interface.h"
#include "ui/qt_text.h"
#include "ui/dialogs/sail_dialog.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/toggle_button.h"
#include "ui/widgets/lazy_list_model.h"

// Maneuver control: Start and End, the save-times switch, and the clicks that choose the sails
// that stay up (only during a maneuver).
namespace skv::ui {

using namespace sail_tab;

// The text and the text colour (green for on, red for off) both follow isChecked. The checked
// style sets the same background as the unchecked one, so the text colour is the only visual
// difference.
void SailManagerUIImpl::update_toggle_look() {
  const bool on = save_toggle_->isChecked();
  save_toggle_->setText(on ? "Save maneuver time: ON" : "Save maneuver time: OFF");
  theme::style(save_toggle_, QString("QPushButton { background-color: %1; color: %2; font-weight: bold;"
                                      " font-size: 12px; border: 1px solid %3; border-radius: 4px; padding: 8px; }"
                                      "QPushButton:checked { background-color: %1; }"
                                      "QPushButton:pressed { background-color: %4; }")
                                  .arg(theme::kField, on ? "#00c853" : "#ff6e6e", theme::kBorder, theme::kFieldHover));
}

void SailManagerUIImpl::on_save_toggle(bool) {
  update_toggle_look();
  // Without a manager the look still changes, and the button alone holds the state until End
  // Maneuver reads it.
  if (!manager_) return;
  try {
    manager_->set_save_maneuver_times(save_toggle_->isChecked());
  } catch (const std::exception&) {
    // Ignored: End Maneuver hands the toggle's state over again.
  }
}

// An active id the inventory no longer holds is left out, so the result follows the inventory's
// order. It is empty when either service is missing.
std::vector<SailInterface*> SailManagerUIImpl::active_sails_in_order() const {
  std::vector<SailInterface*> out;
  if (!inventory_ || !manager_) return out;
  std::set<std::string> active;
  for (SailInterface* s : manager_->get_active_sails()) active.insert(s->id());
  for (SailInterface* s : inventory_->get_all_sails())
    if (active.count(s->id())) out.push_back(s);
  return out;
}

void SailManagerUIImpl::update_maneuver_state() {
  // With no manager the tab shows INACTIVE with Start enabled; pressing Start then reports the
  // missing manager.
  const bool maneuver = manager_ && manager_->in_maneuver_mode();
  start_button_->setEnabled(!maneuver);
  end_button_->setEnabled(maneuver);
  indicator_->setText(maneuver ? "ACTIVE" : "INACTIVE");
  theme::style(indicator_, QString("QLabel { font-weight: bold; padding: 5px; border-radius: 5px; color: %1;"
                                    " background-color: %2; }")
                                .arg("black", maneuver ? "#ff9900" : "#d3d3d3"));
}

std::vector<std::string> SailManagerUIImpl::checked_ids(const LazyListModel* list) const { return list->checked_ids(); }

int SailManagerUIImpl::sail_row(const std::string& id) const { return sail_model_->row_of(id); }

// The click path: the check is flipped by code, unlike on_item_check_changed, where the view has
// already flipped it.
void SailManagerUIImpl::flip_item(LazyListModel* list, int row) {
  list->set_checked(row, !list->checked(row));
  // The selection highlight would hide the green look of the row just chosen.
  (list == sail_model_ ? sail_list_ : target_list_)->clearSelection();
  if (list == sail_model_) update_info_text();
}

void SailManagerUIImpl::on_item_check_changed(LazyListModel* list, int row) {
  // Only the view flips rows through the model: the user flipped a check box (indicator click,
  // space key, or assistive technology's toggle).
  flipped_list_ = list;
  flipped_row_ = row;
  // The zero-delay timer forgets the row once control returns to the event loop, so a later,
  // separate click on the same row flips it again.
  QTimer::singleShot(0, this, [this] {
    flipped_list_ = nullptr;
    flipped_row_ = -1;
  });
  (list == sail_model_ ? sail_list_ : target_list_)->clearSelection();
  if (list == sail_model_) update_info_text();
}

void SailManagerUIImpl::on_sail_item_clicked(int row) {
  // This is the click that comes with the view's own flip of this row; handling it would undo that
  // flip.
  if (flipped_list_ == sail_model_ && row == flipped_row_) {
    flipped_list_ = nullptr;
    flipped_row_ = -1;
    return;
  }
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  // Outside a maneuver the rows only show checks (see update_sail_list), so a click only explains
  // how to change them.
  if (!manager_->in_maneuver_mode()) {
    show_information(get_widget(), "Maneuver Mode Required",
                     "You must start a maneuver to change sail selections.\n\n"
                     "Click the 'Start Maneuver' button to enter maneuver mode.");
    return;
  }
  flip_item(sail_model_, row);
}

void SailManagerUIImpl::on_target_item_clicked(int row) {
  if (flipped_list_ == target_model_ && row == flipped_row_) {
    flipped_list_ = nullptr;
    flipped_row_ = -1;
    return;
  }
  flip_item(target_model_, row);
}

void SailManagerUIImpl::toggle_sail(const std::string& id) {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  // A sail the list does not hold (for example one added since the last refresh) gives -1 and a
  // warning.
  const int row = sail_row(id);
  if (row < 0) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found in the list").arg(q(id)));
    return;
  }
  // Clearing the remembered flip makes an id-driven toggle act like a fresh click, even right
  // after the view flipped this very row.
  flipped_list_ = nullptr;
  flipped_row_ = -1;
  on_sail_item_clicked(row);
}

void SailManagerUIImpl::start_maneuver() {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  try {
    // A false result is reported as being in maneuver mode already.
    if (manager_->start_maneuver()) {
      update_ui();
      raise(events::ManeuverStarted{});
    } else {
      show_warning(get_widget(), "Warning", "Failed to start maneuver (already in maneuver mode)");
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to start maneuver: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::end_maneuver() {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  try {
    // The rows checked at this moment become the active set. For example, with a, b and c listed
    // and a and b checked, only a and b stay active. ManeuverEnded carries the same list.
    const std::vector<std::string> chosen = checked_ids(sail_model_);
    // The new set and the switch are handed over before end_maneuver, while the manager is still
    // in maneuver mode.
    manager_->set_active_sails(chosen);
    try {
      // This repeats the hand-over from on_save_toggle, so a failure ignored there is retried at
      // the moment the times matter.
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
      // Ignored, as every hand-over of the toggle.
    }
    if (manager_->end_maneuver()) {
      update_ui();
      raise(events::ManeuverEnded{chosen});
    } else {
      show_warning(get_widget(), "Warning", "Failed to end maneuver (not in maneuver mode)");
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to end maneuver: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace skv::ui
