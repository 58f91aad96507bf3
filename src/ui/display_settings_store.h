#pragma once
// Changing how the program shows things, from whichever control the crew uses (the night switch
// in the tab bar's corner, the Parameters tab's display group): shown at once on every page and
// kept in config.json (ui.theme, ui.touch, ui.position_format) through the path manager, which
// re-reads the file before writing so no other key is lost. GUI thread only.

#include "core/display_settings.h"

class QWidget;

namespace skv {
class PathManagerInterface;
}

namespace skv::ui {

// Shows `next` (theme::apply) and writes the keys that differ from what was shown. Without a path
// manager, or when the write fails, a "Save failed" box says so (the new look stays for this
// session) and the result is false.
bool change_display_settings(const DisplaySettings& next, PathManagerInterface* paths, QWidget* box_parent);

// The settings of the path manager's configuration, with each unusable value reported in the
// log under the main window's logger; the defaults without a path manager.
DisplaySettings stored_display_settings(const PathManagerInterface* paths);

}  // namespace skv::ui
