#pragma once
// The Parameters tab's "Display" group: the theme (day, night, sun), touch-sized controls and
// the form of positions. Each change shows at once on every page and is kept in config.json
// (display_settings_store.h); the group follows changes made elsewhere (the night switch).
// GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

#include <memory>

namespace skv {
class PathManagerInterface;
}

namespace skv::ui {

class DisplaySettingsGroup : public QGroupBox {
  Q_OBJECT
 public:
  // paths may be null: changes then show for this session and a box says they are not kept.
  DisplaySettingsGroup(std::shared_ptr<PathManagerInterface> paths, QWidget* parent);

  // A data folder change: changes are kept in the new configuration.
  void set_path_manager(std::shared_ptr<PathManagerInterface> paths) { paths_ = std::move(paths); }

  QComboBox* theme_choice() const { return theme_; }
  QCheckBox* touch_switch() const { return touch_; }
  QComboBox* position_choice() const { return position_; }

 private:
  void show_settings();
  void change();

  std::shared_ptr<PathManagerInterface> paths_;
  QComboBox* theme_ = nullptr;
  QCheckBox* touch_ = nullptr;
  QComboBox* position_ = nullptr;
  bool showing_ = false;
};

}  // namespace skv::ui
