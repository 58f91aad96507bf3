#pragma once
// What every tab shares: its top-level widget, the enabled flag, the data directory and the
// callback table with the two ways a failing callback can be contained. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "services/service_set.h"
#include "ui/base_ui_component_interface.h"
#include "ui/events.h"

namespace spdlog {
class logger;
}

namespace skv::ui {

// Tab interfaces derive virtually from BaseUIComponentInterface, so a tab class can inherit
// this base and its own interface and get one contract implemented here.
class BaseUIComponent : public QObject, public virtual BaseUIComponentInterface {
  Q_OBJECT
 public:
  // The widget is created here with the given parent; without a parent the component owns it.
  BaseUIComponent(QWidget* parent, std::string data_dir, const std::string& logger_name);
  ~BaseUIComponent() override;

  void update_ui() override {}
  void register_callback(const std::string& event_type, EventCallback callback) override;
  QWidget* get_widget() override { return widget_; }
  void set_enabled(bool enabled) override;
  bool is_enabled() const override { return enabled_; }
  Json get_config() const override { return Json::object(); }
  void set_config(const Json&) override {}

  const std::string& data_dir() const { return data_dir_; }

  // The services of the data folder (at start and after a data folder change): each tab takes
  // what it uses. The main window hands them to every tab through this one call.
  virtual void set_services(const ServiceSet&) {}

 protected:
  // A failing callback ends the notification and its exception reaches the caller, which
  // handles it as part of the user action that raised the event.
  void notify(const std::string& event, const EventArgs& args = {});
  // Each failure is logged at ERROR with log_format ("{}" for the event name, then the error,
  // or the error alone when event_in_message is false) and the next callback runs.
  void notify_logging_failures(const std::string& event, const EventArgs& args, const std::string& log_format,
                               bool event_in_message = true);

  // Typed forms of the two (see ui/events.h): raise(events::SailAdded{id}).
  template <typename E>
  void raise(const E& event) {
    notify(E::kName, event.to_args());
  }
  template <typename E>
  void raise_logging_failures(const E& event, const std::string& log_format, bool event_in_message = true) {
    notify_logging_failures(E::kName, event.to_args(), log_format, event_in_message);
  }

  std::shared_ptr<spdlog::logger> logger() const { return logger_; }
  // After a data folder change handed to the tab.
  void set_data_dir(std::string data_dir) { data_dir_ = std::move(data_dir); }

 private:
  QPointer<QWidget> widget_;
  bool owns_widget_ = false;
  bool enabled_ = true;
  std::string data_dir_;
  CallbackTable callbacks_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace skv::ui
