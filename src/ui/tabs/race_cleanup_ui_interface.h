#pragma once
#include "ui/base_ui_component_interface.h"

namespace skv::ui {

// The Manage Races tab: the recorded races with their time windows, export of a race's raw
// log, deletion of a race. GUI thread only.
class RaceCleanupUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Lists the races again (the main window calls it each time the page is shown).
  virtual void refresh_race_list() = 0;
};

}  // namespace skv::ui
