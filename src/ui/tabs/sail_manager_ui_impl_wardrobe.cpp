/*
 * Rebuilds the three lazy list models from the inventory's ids and the manager's active set.
 * Writes the information panel from the checked rows during a maneuver, or from the active sails
 * otherwise. Carries out Add, Edit and Remove through SailDialog and the inventory; each success
 * is followed by update_ui, then an event, then a message. Edit and Remove act on chosen_sail_id,
 * where the list's selection comes before the drop-down's entry. Select copies the drop-down's
 * entry into the list's selection.
 */
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_parts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QItemSelectionModel>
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

// The wardrobe: the sail list with its usage, the information panel, and Add / Edit / Remove /
// Select.
namespace skv::ui {

using namespace sail_tab;

// With either service missing nothing is rebuilt, and the lists keep their old rows.
void SailManagerUIImpl::update_sail_list() {
  if (!inventory_ || !manager_) return;
  // The rows are about to be replaced, so a remembered flip would name a row that may now hold
  // another sail.
  flipped_list_ = nullptr;
  flipped_row_ = -1;
  const bool maneuver = manager_->in_maneuver_mode();
  std::set<std::string> active;
  for (SailInterface* s : manager_->get_active_sails()) active.insert(s->id());
  const std::vector<SailInterface*> sails = inventory_->get_all_sails();
  // One shared id vector backs all three models.
  auto ids = std::make_shared<std::vector<std::string>>();
  ids->reserve(sails.size());
  std::vector<bool> checked;
  checked.reserve(sails.size());
  for (const SailInterface* s : sails) {
    ids->push_back(s->id());
    // For example, inventory a, b, c with active {b} gives checks {false, true, false}.
    checked.push_back(active.count(s->id()) > 0);
  }
  // The rows name their sail by id and read it when shown; a sail gone since shows nothing.
  const LazyListModel::TextOf label = [inventory = inventory_](const std::string& id) {
    const SailInterface* s = inventory->get_sail(id);
    return s ? base_label(*s) : QString();
  };
  // Outside a maneuver the rows show the active sails, but cannot be checked.
  sail_model_->reset(ids, label, maneuver ? LazyListModel::Checks::Flippable : LazyListModel::Checks::Shown,
                     std::move(checked));
  combo_model_->reset(ids, label);
  fit_to_entries(edit_combo_);
  // The target list can be checked whether or not a maneuver runs.
  target_model_->reset(ids, label, LazyListModel::Checks::Flippable);
}

void SailManagerUIImpl::update_info_text() {
  if (!manager_) return;
  // Names and types are the crew's text: escaped, so "<b>" in a name shows as typed.
  auto line = [](const SailInterface& s) {
    return QString::fromUtf8("• ") + display_text(s.name()).toHtmlEscaped() + " (" + display_text(s.sail_type()).toHtmlEscaped() + ") - " +
           q(format_usage(s.usage_seconds())) + "<br>";
  };
  QString html;
  // During a maneuver the panel lists the checked rows, which is what End will make active, not
  // the manager's current set.
  if (manager_->in_maneuver_mode()) {
    html = "<b>MANEUVER MODE ACTIVE</b><br>"
           "Click on sails to select/deselect them. Checked items with bright green background are selected.<br>"
           "When you end the maneuver, only the selected sails will remain active.<br><br>";
    std::vector<SailInterface*> chosen;
    // Checked ids the inventory no longer holds are skipped.
    if (inventory_)
      for (const std::string& id : checked_ids(sail_model_))
        if (SailInterface* s = inventory_->get_sail(id)) chosen.push_back(s);
    if (!chosen.empty()) {
      html += "<b>Currently selected sails (will be active after maneuver):</b><br>";
      for (SailInterface* s : chosen) html += line(*s);
    } else {
      html += "<b>No sails selected. All sails will be deactivated when maneuver ends.</b><br>";
    }
  } else {
    html = "<b>Sail changes locked.</b> Click 'Start Maneuver' to change sails.<br><br>";
    const auto active = active_sails_in_order();
    if (!active.empty()) {
      html += "<b>Current active sails:</b><br>";
      for (SailInterface* s : active) html += line(*s);
    } else {
      html += "<b>No active sails.</b>";
    }
  }
  info_->setHtml(html);
}

std::string SailManagerUIImpl::chosen_sail_id() const {
  // A row selected in the list wins over the drop-down.
  const QModelIndexList selected = sail_list_->selectionModel()->selectedRows();
  if (!selected.isEmpty()) return sail_model_->id_at(selected.first().row());
  if (edit_combo_->currentIndex() >= 0) return edit_combo_->currentData().toString().toStdString();
  return {};
}

void SailManagerUIImpl::edit_selected() {
  const std::string id = chosen_sail_id();
  if (id.empty()) {
    show_warning(get_widget(), "No Selection", "Please select a sail to edit");
    return;
  }
  edit_sail(id);
}

void SailManagerUIImpl::remove_selected() {
  const std::string id = chosen_sail_id();
  if (id.empty()) {
    show_warning(get_widget(), "No Selection", "Please select a sail to remove");
    return;
  }
  remove_sail(id);
}

void SailManagerUIImpl::select_from_combo() {
  if (edit_combo_->currentIndex() < 0) {
    show_warning(get_widget(), "No Selection", "Please select a sail from the dropdown");
    return;
  }
  const int row = sail_row(edit_combo_->currentData().toString().toStdString());
  if (row < 0) {
    show_warning(get_widget(), "Selection Error", "Could not find the selected sail in the list");
    return;
  }
  // The list's enabled state is put back afterwards, so Select never changes it.
  const bool was_enabled = sail_list_->isEnabled();
  sail_list_->setEnabled(true);
  sail_list_->setCurrentIndex(sail_model_->index(row));
  sail_list_->selectionModel()->select(sail_model_->index(row), QItemSelectionModel::Select);
  sail_list_->setEnabled(was_enabled);
  show_information(get_widget(), "Selection",
                   QString("Selected sail: %1 for edit/remove").arg(edit_combo_->currentText()));
}

void SailManagerUIImpl::add_sail() {
  if (!inventory_) {
    show_warning(get_widget(), "Error", "Sail inventory not initialized");
    return;
  }
  try {
    SailDialog dialog(get_widget());
    // Cancelling leaves the inventory unchanged.
    if (exec_dialog(dialog) != QDialog::Accepted) return;
    const SailDialogValues v = dialog.values();
    auto sail = std::make_unique<SailImpl>(v.name, v.type, v.area, v.manufacturer, v.year);
    // The angle limits are kept in the sail's metadata under these two keys, as the edit path
    // does.
    sail->metadata()["angle_min_deg"] = v.angle_min_deg;
    sail->metadata()["angle_max_deg"] = v.angle_max_deg;
    // The inventory assigns the id; SailAdded carries it.
    const std::string id = inventory_->add_sail(std::move(sail));
    update_ui();
    raise(events::SailAdded{id});
    show_information(get_widget(), "Success", QString("Sail '%1' added successfully").arg(q(v.name)));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to add sail: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::edit_sail(const std::string& id) {
  if (!inventory_) {
    show_warning(get_widget(), "Error", "Sail inventory not initialized");
    return;
  }
  SailInterface* sail = inventory_->get_sail(id);
  if (!sail) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
    return;
  }
  try {
    // The dialog opens with this sail's current values.
    SailDialog dialog(get_widget(), sail);
    if (exec_dialog(dialog) != QDialog::Accepted) return;
    const SailDialogValues v = dialog.values();
    // The dialog may have run a nested event loop: look the record up again.
    sail = inventory_->get_sail(id);
    if (!sail) {
      show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
      return;
    }
    sail->set_name(v.name);
    sail->set_sail_type(v.type);
    sail->set_area(v.area);
    sail->set_manufacturer(v.manufacturer);
    sail->set_year(v.year);
    // Metadata that is not an object is replaced by an empty object, so the keys can be set.
    if (!sail->metadata().is_object()) sail->metadata() = Json::object();
    sail->metadata()["angle_min_deg"] = v.angle_min_deg;
    sail->metadata()["angle_max_deg"] = v.angle_max_deg;
    // The setters change the stored record in place, so the inventory is saved here; the result of
    // the save is not checked.
    inventory_->save_inventory();
    update_ui();
    raise(events::SailEdited{id});
    show_information(get_widget(), "Success", QString("Sail '%1' updated successfully").arg(q(v.name)));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to update sail: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::remove_sail(const std::string& id) {
  if (!inventory_ || !manager_) {
    show_warning(get_widget(), "Error", "Sail inventory or configuration manager not initialized");
    return;
  }
  SailInterface* sail = inventory_->get_sail(id);
  if (!sail) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
    return;
  }
  // The name is taken before the question, because the messages after removal still need it.
  const QString name = display_text(sail->name());
  try {
    if (!ask_question(get_widget(), "Confirm Deletion", QString("Are you sure you want to delete the sail '%1'?").arg(name)))
      return;
    bool active = false;
    // Only a sail found in the manager's active set is toggled.
    for (SailInterface* s : manager_->get_active_sails()) active = active || s->id() == id;
    // Ends its activation during a maneuver; outside one the id stays in the active set,
    // where it is skipped as unknown from now on.
    if (active) manager_->toggle_sail(id);
    // When removal fails, the tab is not refreshed and no event is raised.
    if (inventory_->remove_sail(id)) {
      update_ui();
      raise(events::SailRemoved{id});
      show_information(get_widget(), "Success", QString("Sail '%1' removed successfully").arg(name));
    } else {
      show_warning(get_widget(), "Warning", QString("Failed to remove sail '%1'").arg(name));
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to remove sail: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace skv::ui
