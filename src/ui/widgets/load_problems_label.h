#pragma once
// The line a tab shows above its list when its inventory file could not be read whole: which
// records were skipped (by position and name) and that the file stays as it is until the crew
// changes something, when a copy of it is kept first. Hidden while there is nothing to say.
// The names in it come from the file: shown as plain text through display_text. GUI thread only.

#include <QLabel>

#include <string>
#include <vector>

namespace skv::ui {

class LoadProblemsLabel : public QLabel {
 public:
  explicit LoadProblemsLabel(QWidget* parent);

  // problems: the inventory's load_problems(); file: the inventory file's path (its name is shown).
  void set_problems(const std::string& file, const std::vector<std::string>& problems);
};

}  // namespace skv::ui
