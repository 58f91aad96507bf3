/*
 * Fills a warning label with the inventory file's name and one bullet line per load problem, and
 * hides the label when the list is empty; the label shows plain text, so names taken from the file
 * are never read as markup.
 */
#include "ui/widgets/load_problems_label.h"

#include <filesystem>

#include "ui/display_text.h"
#include "ui/theme.h"

namespace skv::ui {

LoadProblemsLabel::LoadProblemsLabel(QWidget* parent) : QLabel(parent) {
  setObjectName("load_problems");
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setStyleSheet(QString("QLabel { color: %1; background-color: transparent; }").arg(theme::kWarningText));
  hide();
}

void LoadProblemsLabel::set_problems(const std::string& file, const std::vector<std::string>& problems) {
  if (problems.empty()) {
    clear();
    hide();
    return;
  }
  // Only the last path component is shown: "/data/boat.inv" shows as "boat.inv".
  const QString name = display_text(std::filesystem::path(file).filename().string());
  QString text = QString::fromUtf8("⚠️ Not everything in %1 could be read; what could not is not shown:").arg(name);
  for (const std::string& p : problems) text += "\n• " + display_text(p);
  text += QString("\n%1 is left as it is. Your first change keeps a copy of it beside it (%1.unreadable-...) "
                  "before the file is written again.")
              .arg(name);
  setText(text);
  show();
}

}  // namespace skv::ui
