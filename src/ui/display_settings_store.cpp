/*
 * Applies display settings and writes only the changed keys to the configuration through the path
 * manager. It also reads the stored settings back and logs each problem found in them.
 */
#include "ui/display_settings_store.h"

#include <spdlog/logger.h>

#include "config/path_manager_interface.h"
#include "core/logging_setup.h"
#include "ui/message_box.h"
#include "ui/theme.h"

namespace skv::ui {

bool change_display_settings(const DisplaySettings& next, PathManagerInterface* paths, QWidget* box_parent) {
  const DisplaySettings before = theme::settings();
  // Applied before the comparison and before any save, so the new look shows even when writing
  // fails. Unchanged settings return true without touching the file, even without a path manager.
  theme::apply(next);
  if (next == before) return true;
  if (!paths) {
    show_warning(box_parent, "Save failed", "No configuration file to save to.");
    return false;
  }
  try {
    // Each key is written only when it differs from what was shown before. A change of theme alone
    // therefore leaves the touch and position-format entries as the file has them.
    paths->update_and_save([&](Json& config) {
      if (next.theme != before.theme) store_display_theme(config, next.theme);
      if (next.touch != before.touch) store_touch(config, next.touch);
      if (next.position_format != before.position_format) store_position_format(config, next.position_format);
    });
    return true;
  } catch (const std::exception& e) {
    show_warning(box_parent, "Save failed", QString::fromUtf8(e.what()));
  }
  return false;
}

DisplaySettings stored_display_settings(const PathManagerInterface* paths) {
  if (!paths) return {};
  std::vector<std::string> problems;
  const DisplaySettings s = parse_display_settings(paths->config(), &problems);
  // Each problem becomes one warning line prefixed with "config.json: ". The settings parsed
  // despite the problems are still returned.
  for (const std::string& p : problems) get_logger("ui.implementations.main_ui_impl")->warn("config.json: {}", p);
  return s;
}

}  // namespace skv::ui
