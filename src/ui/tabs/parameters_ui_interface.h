#pragma once
#include "ui/base_ui_component_interface.h"

namespace skv::ui {

// The Parameters tab: the own boat's MMSI and name, the Connection tab's default servers and
// the editor of the Navigation tab's real-time grid. GUI thread only.
class ParametersUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Validates and stores the MMSI field; true when stored (mmsi_saved raised).
  virtual bool save_mmsi() = 0;
  // Validates and stores the boat name field; true when stored (nom_bateau_saved raised).
  virtual bool save_nom_bateau() = 0;
  // The "Save" button: MMSI, boat name, then the two default servers.
  virtual void save_all() = 0;
  // Shows or hides the real-time layout editor.
  virtual void set_realtime_layout_visible(bool visible) = 0;
};

}  // namespace skv::ui
