#pragma once
#include <string>

#include "ui/base_ui_component_interface.h"

namespace skv::ui {

// The Traffic page: every vessel heard with its range, bearing, CPA and TCPA, a relative plot,
// and the collision alert. Events raised: "traffic_alert" (the alert text of a vessel that
// starts alerting, once until its alert clears) and "traffic_title_changed" (the page's new
// title). GUI thread only.
class TrafficUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Takes the traffic picture of this instant and shows it (the page's timer does it every second).
  virtual void refresh() = 0;
  // "Traffic", or "Traffic (n)" while n vessels alert.
  virtual std::string page_title() const = 0;
};

}  // namespace skv::ui
