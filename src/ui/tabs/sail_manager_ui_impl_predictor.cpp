/*
 * Builds the prediction and training jobs and runs each on worker_, a single std::thread.
 * start_worker joins the previous thread, disables Predict and Train, runs the job, and posts the
 * job's lines back with a queued call; that call shows the lines on the GUI thread and enables the
 * buttons again. Predict checks its inputs on the GUI thread first. It then gives the worker a
 * SailSnapshot copy of the wardrobe, the current and target ids, and a shared copy of the
 * predictor pointer, so later edits or a service swap cannot touch what the job reads. Train takes
 * shared copies of the predictor and the path manager.
 */
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_parts.h"
#include "ui/widgets/lazy_list_model.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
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

// The predictor panel: the target sails, Predict and Train on one worker thread at a time.
namespace skv::ui {

using namespace sail_tab;

namespace {
// One result line: "• name (type)".
QString sail_line(const SailInterface& s) { return QString::fromUtf8("• ") + display_text(s.name() + " (" + s.sail_type() + ")"); }

// A copy of the wardrobe for the worker thread: the predictor reads every sail's name and id
// while the crew may add, edit or remove sails on the GUI thread.
class SailSnapshot : public SailInventoryInterface {
 public:
  // Each sail is rebuilt from its dictionary form, so the copy owns its data apart from the
  // objects the GUI thread edits.
  explicit SailSnapshot(const SailInventoryInterface& source) {
    for (SailInterface* s : source.get_all_sails()) {
      auto copy = SailImpl::from_dict(s->to_dict());
      copy->set_sail_type(s->sail_type());  // an edited type is shown as typed
      sails_.push_back(std::move(copy));
    }
  }
  // The snapshot is read-only: adding returns an empty id, removing fails, saving and loading
  // report success without doing anything, and lookup by type returns nothing.
  std::string add_sail(std::unique_ptr<SailInterface>) override { return {}; }
  bool remove_sail(const std::string&) override { return false; }
  SailInterface* get_sail(const std::string& id) const override {
    for (const auto& s : sails_)
      if (s->id() == id) return s.get();
    return nullptr;
  }
  std::vector<SailInterface*> get_all_sails() const override {
    std::vector<SailInterface*> out;
    for (const auto& s : sails_) out.push_back(s.get());
    return out;
  }
  std::vector<SailInterface*> get_sails_by_type(const std::string&) const override { return {}; }
  bool save_inventory() override { return true; }
  bool load_inventory() override { return true; }
  // Ids the snapshot does not hold are dropped and the order is kept. For example, ids {a, x, b}
  // with x gone give {a, b}.
  std::vector<SailInterface*> resolve(const std::vector<std::string>& ids) const {
    std::vector<SailInterface*> out;
    for (const auto& id : ids)
      if (SailInterface* s = get_sail(id)) out.push_back(s);
    return out;
  }

 private:
  std::vector<std::unique_ptr<SailImpl>> sails_;
};

QStringList prediction_lines(const ManeuverPredictionResult& r) {
  QStringList out;
  // A success with no value is shown like a failure, with its message and any traceback.
  if (!r.success || !r.prediction) {
    out << QString::fromUtf8("❌ ") + q(r.message);
    if (r.traceback && !r.traceback->empty()) out << q(*r.traceback);
    return out;
  }
  const double p = *r.prediction;
  // Worked example: p = 135.7 gives minutes = floor(2.26) = 2 and seconds = floor(135.7 − 120) =
  // 15. The lines read "135.70 seconds" and "2 minutes and 15 seconds".
  const double minutes = std::floor(p / 60.0);
  const double seconds = std::floor(p - 60.0 * minutes);
  out << QString::fromUtf8("🔮 Predicted maneuver time: %1 seconds").arg(p, 0, 'f', 2);
  out << QString::fromUtf8("⏱️ That's approximately %1 minutes and %2 seconds")
             .arg(static_cast<long long>(minutes))
             .arg(static_cast<long long>(seconds));
  out << "" << QString::fromUtf8("📋 Currently active sails:");
  for (const SailInterface* s : r.details.current_sails) out << sail_line(*s);
  out << "" << QString::fromUtf8("🎯 Target sail configuration:");
  for (const SailInterface* s : r.details.target_sails) out << sail_line(*s);
  // The install and remove sections appear only when they are non-empty; the current and target
  // headings always appear, even over an empty list.
  if (!r.details.sails_to_install.empty()) {
    out << "" << QString::fromUtf8("➕ Sails to be installed:");
    for (const SailInterface* s : r.details.sails_to_install) out << sail_line(*s);
  }
  if (!r.details.sails_to_remove.empty()) {
    out << "" << QString::fromUtf8("➖ Sails to be removed:");
    for (const SailInterface* s : r.details.sails_to_remove) out << sail_line(*s);
  }
  return out;
}

QStringList training_lines(const ManeuverTrainingResult& r, const std::string& model_path) {
  QStringList out;
  if (!r.success) {
    out << QString::fromUtf8("❌ ") + q(r.message);
    if (r.traceback && !r.traceback->empty()) out << q(*r.traceback);
    return out;
  }
  // A metric the result lacks prints as 0.
  auto metric = [&](const char* k) {
    auto it = r.metrics.find(k);
    return it == r.metrics.end() ? 0.0 : it->second;
  };
  out << QString::fromUtf8("🧪 MAE: %1 seconds").arg(metric("mae"), 0, 'f', 2);
  out << QString::fromUtf8("📈 R²: %1").arg(metric("r2"), 0, 'f', 3);
  out << "" << QString::fromUtf8("✅ ") + q(r.message);
  out << QString::fromUtf8("📁 Model saved to: ") + q(model_path);
  return out;
}

QStringList error_lines(const char* what) { return {QString::fromUtf8("❌ Error: ") + QString::fromUtf8(what)}; }

}  // namespace

// ---- Predictor -----------------------------------------------------------------------------

void SailManagerUIImpl::set_predictor_busy(bool busy) {
  // busy_ is written only here, and this runs on the GUI thread, both from the direct calls and
  // from the queued call.
  busy_ = busy;
  predict_button_->setEnabled(!busy);
  train_button_->setEnabled(!busy);
}

void SailManagerUIImpl::show_results(const QStringList& lines) {
  for (const QString& l : lines) results_->appendPlainText(l);
}

void SailManagerUIImpl::start_worker(std::function<QStringList()> job) {
  // Callers return while busy_ is set, and busy_ is cleared only by the queued call the thread
  // posts as its last step. So the thread has ended or is about to, and this join waits briefly at
  // most.
  if (worker_.joinable()) worker_.join();  // the previous job has delivered its result
  set_predictor_busy(true);
  // The job's lines, or its failure as error lines, reach the results pane on the GUI thread.
  worker_ = std::thread([this, job = std::move(job)] {
    QStringList lines;
    // Every exception is turned into lines, so the queued call always runs and the buttons always
    // come back.
    try {
      lines = job();
    } catch (const std::exception& e) {
      lines = error_lines(e.what());
    } catch (...) {
      lines = error_lines("unknown error");
    }
    // With this as context and a queued connection, the lambda runs in the event loop of the
    // thread that owns the tab.
    QMetaObject::invokeMethod(
        this,
        [this, lines] {
          show_results(lines);
          set_predictor_busy(false);
        },
        Qt::QueuedConnection);
  });
}

void SailManagerUIImpl::predict_maneuver_time() {
  if (busy_) return;
  // Cleared before the checks, so an error message replaces the previous results rather than
  // following them.
  results_->clear();
  if (!inventory_ || !manager_) {
    show_results({QString::fromUtf8("❌ Error: Sail inventory or configuration manager not initialized")});
    return;
  }
  const std::vector<std::string> target_ids = checked_ids(target_model_);
  if (target_ids.empty()) {
    show_results({QString::fromUtf8("❌ Please select at least one sail for prediction by clicking it (it will be "
                                    "checked and highlighted in bright green).")});
    return;
  }
  bool any_known = false;
  // One known id is enough to go on; unknown ones are later dropped by resolve.
  for (const auto& id : target_ids) any_known = any_known || inventory_->get_sail(id) != nullptr;
  if (!any_known) {
    show_results({QString::fromUtf8("❌ Error: Could not find selected sails.")});
    return;
  }
  if (!predictor_) {
    show_results(error_lines(predictor_error_.c_str()));
    return;
  }
  std::vector<std::string> current_ids;
  // The current sails are read from the manager here on the GUI thread, in inventory order, as ids
  // the snapshot can resolve.
  for (SailInterface* s : active_sails_in_order()) current_ids.push_back(s->id());
  auto snapshot = std::make_shared<SailSnapshot>(*inventory_);
  // The copy keeps this predictor alive for the job even if set_services replaces predictor_
  // meanwhile.
  auto predictor = predictor_;
  start_worker([snapshot, predictor, current_ids, target_ids] {
    const ManeuverPredictionResult r =
        predictor->predict_maneuver_time(snapshot->resolve(current_ids), snapshot->resolve(target_ids), *snapshot);
    return prediction_lines(r);
  });
}

void SailManagerUIImpl::train_model() {
  if (busy_) return;
  results_->clear();
  // show_results appends, so this line stays above the outcome or the error that follows.
  results_->appendPlainText("Training AI model for maneuver time prediction...");
  // A missing path manager is also reported with predictor_error_.
  if (!predictor_ || !paths_) {
    show_results(error_lines(predictor_error_.c_str()));
    return;
  }
  auto predictor = predictor_;
  auto paths = paths_;
  start_worker([predictor, paths] {
    // The model path is read on the worker after training, from the same predictor that trained.
    return training_lines(predictor->train_model(*paths), predictor->get_model_path());
  });
}

}  // namespace skv::ui
