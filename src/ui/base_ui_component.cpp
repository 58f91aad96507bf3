/*
 * Implements the tab base. It creates the tab's top-level widget and mirrors the enabled flag onto
 * it. Registrations and notifications go to the CallbackTable, which either lets a callback's
 * exception reach the caller or logs each one and carries on.
 */
#include "ui/base_ui_component.h"

#include <fmt/format.h>

#include "core/logging_setup.h"

namespace skv::ui {

BaseUIComponent::BaseUIComponent(QWidget* parent, std::string data_dir, const std::string& logger_name)
    : widget_(new QWidget(parent)),
      owns_widget_(parent == nullptr),
      data_dir_(std::move(data_dir)),
      logger_(get_logger(logger_name)) {}

BaseUIComponent::~BaseUIComponent() {
  // Only a parentless widget is deleted here, because a parented one belongs to its Qt parent. The
  // QPointer reads null if the widget is already gone, and that skips the delete.
  if (owns_widget_ && widget_) delete widget_.data();
}

void BaseUIComponent::register_callback(const std::string& event_type, EventCallback callback) {
  callbacks_.add(event_type, std::move(callback));
}

void BaseUIComponent::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (widget_) widget_->setEnabled(enabled);
}

void BaseUIComponent::notify(const std::string& event, const EventArgs& args) { callbacks_.notify(event, args); }

void BaseUIComponent::notify_logging_failures(const std::string& event, const EventArgs& args,
                                              const std::string& log_format, bool event_in_message) {
  callbacks_.notify(event, args, [&](const std::string& name, const std::exception& e) {
    if (event_in_message) {
      logger_->error(fmt::runtime(log_format), name, e.what());
    } else {
      logger_->error(fmt::runtime(log_format), e.what());
    }
    return true;
  });
}

}  // namespace skv::ui
