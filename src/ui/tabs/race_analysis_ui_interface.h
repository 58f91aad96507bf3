#pragma once
#include <string>

#include "ui/base_ui_component_interface.h"

namespace skv::ui {

// The Race Analysis page: a recorded race's strip charts, track, maneuvers with their cost and
// legs. GUI thread only.
class RaceAnalysisUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Lists the recorded races again (newest first).
  virtual void refresh_race_list() = 0;
  // Reads and analyses a race off the GUI thread behind a progress dialog, then shows it. False
  // (with a message box saying why) when it cannot be opened.
  virtual bool open_race(const std::string& race) = 0;
};

}  // namespace skv::ui
