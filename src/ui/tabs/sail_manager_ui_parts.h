#pragma once
// What the Sail Manager tab's files share: the roles of the list items, the look of a chosen
// row, and the builders of its groups and buttons. Internal to the tab (src/ui/tabs/).

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QListWidgetItem>
#include <QPushButton>

#include "sails/sail_interface.h"
#include "ui/qt_text.h"
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/theme.h"

namespace skv::ui::sail_tab {

inline constexpr int kIdRole = Qt::UserRole;
inline constexpr int kBaseLabelRole = Qt::UserRole + 1;
inline const QString kActivePrefix = QString::fromUtf8("✓ ACTIVE - ");


inline QString base_label(const SailInterface& sail) {
  return q(sail.name() + " (" + sail.sail_type() + ") - " + format_usage(sail.usage_seconds()));
}

// The row's look follows its check state (both lists): bright green with a mark when chosen.
inline void apply_item_selection_style(QListWidgetItem* item) {
  QString base = item->data(kBaseLabelRole).toString();
  if (base.isEmpty()) {
    base = item->text();
    if (base.startsWith(kActivePrefix)) base = base.mid(kActivePrefix.size());
  }
  QFont font = item->font();
  if (item->checkState() == Qt::Checked) {
    item->setBackground(QColor("#32CD32"));
    item->setForeground(QColor("#000000"));
    font.setBold(true);
    item->setText(kActivePrefix + base);
  } else {
    item->setBackground(Qt::transparent);
    item->setForeground(QColor(theme::kText));
    font.setBold(false);
    item->setText(base);
  }
  item->setFont(font);
}

inline QListWidgetItem* make_item(const SailInterface& sail, bool checkable, bool checked) {
  auto* item = new QListWidgetItem();
  item->setData(kIdRole, q(sail.id()));
  item->setData(kBaseLabelRole, base_label(sail));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkable) flags |= Qt::ItemIsUserCheckable;
  item->setFlags(flags);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  apply_item_selection_style(item);
  return item;
}

inline QGroupBox* group(const QString& title, const QString& object_name, const char* title_colour, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(object_name);
  g->setStyleSheet(theme::group_box(title_colour, "QGroupBox#" + object_name));
  return g;
}

inline QPushButton* button(const QString& text, const QString& object_name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(object_name);
  return b;
}

}  // namespace skv::ui::sail_tab
