#pragma once
// What the Sail Manager tab's files share: the roles of the list rows, the look of a chosen
// row, and the builders of its groups and buttons. Internal to the tab (src/ui/tabs/).

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QPushButton>
#include <QVariant>

#include "sails/sail_interface.h"
#include "ui/display_text.h"
#include "ui/qt_text.h"
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/theme.h"

namespace skv::ui::sail_tab {

inline constexpr int kIdRole = Qt::UserRole;
inline constexpr int kBaseLabelRole = Qt::UserRole + 1;
inline const QString kActivePrefix = QString::fromUtf8("✓ ACTIVE - ");


// Name and type come from the inventory file: one line, no direction controls (display_text).
inline QString base_label(const SailInterface& sail) {
  return display_text(sail.name() + " (" + sail.sail_type() + ") - " + format_usage(sail.usage_seconds()));
}

// The row's look follows its check state (both lists): bright green with a mark when chosen.
// A LazyListModel::Look: the roles it adds to a row's base label.
inline QVariant row_look(int role, const QString& base, bool checked) {
  switch (role) {
    case Qt::DisplayRole: return checked ? kActivePrefix + base : base;
    case kBaseLabelRole: return base;
    case Qt::BackgroundRole:
      return checked ? QBrush(theme::colour(QColor("#32CD32"), ColourRole::Background)) : QBrush(Qt::transparent);
    case Qt::ForegroundRole:
      return QBrush(checked ? theme::colour(QColor("#000000"), ColourRole::Text)
                            : theme::colour(QColor(theme::kText), ColourRole::Text));
    case Qt::FontRole: {
      QFont font;
      font.setBold(checked);
      return font;
    }
    default: return {};
  }
}

inline QGroupBox* group(const QString& title, const QString& object_name, const char* title_colour, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(object_name);
  theme::style(g, theme::group_box(title_colour, "QGroupBox#" + object_name));
  return g;
}

inline QPushButton* button(const QString& text, const QString& object_name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(object_name);
  return b;
}

}  // namespace skv::ui::sail_tab
