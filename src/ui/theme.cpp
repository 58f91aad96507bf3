/*
 * Holds the display settings and shows every widget's style sheet in the current look. Code writes
 * sheets in day colours and hands them to style(), which records the day sheet and the sheet shown
 * as widget properties; themed() translates and caches sheets for the current settings. apply()
 * changes the settings, resets the palette and the application sheet, reshows every widget from
 * its recorded day sheet, and then runs the on_change hooks. Widgets given through
 * style_as_given() instead rebuild their sheet from a function on each change. The fragment
 * builders below return day-colour sheets meant to pass through style().
 */
#include "ui/theme.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <utility>
#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/theme_palette.h"

// The tick images live in this static library: nothing else references their registration, so
// the linker would drop it unless a function the sheets need calls it. Q_INIT_RESOURCE names a
// global symbol and cannot be used inside a namespace.
static void skv_register_ui_images() {
  // A function-local static runs the registration once, however many sheets ask for it.
  static const bool registered = [] {
    Q_INIT_RESOURCE(skv_ui_images);
    return true;
  }();
  (void)registered;
}

namespace skv::ui::theme {
namespace {

// The sheet a widget was given (in day colours) and the one it was last shown with: a widget
// whose sheet is no longer the one set here was given a new one directly, which is then taken as
// its day sheet.
constexpr const char* kDaySheet = "skv_day_sheet";
constexpr const char* kShownSheet = "skv_shown_sheet";
// Marks widgets whose sheet is built by a function registered through style_as_given().
constexpr const char* kAsGiven = "skv_sheet_as_given";

// One process-wide instance, reached through state(). themed is only valid for settings and is
// cleared whenever they change; as_given entries are removed when their widget is destroyed; hooks
// hold guarded pointers, so a destroyed context's hook is skipped and later erased.
struct State {
  DisplaySettings settings;
  QHash<QString, QString> themed;  // day sheet -> sheet shown, for the current settings
  QHash<QWidget*, std::function<QString()>> as_given;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> hooks;
};

State& state() {
  static State s;
  return s;
}

// Larger sizes for what a sheet styles, so its own sizes do not undo the application's.
QString touch_supplement(const QString& sheet) {
  QString out;
  const auto mentions = [&](const char* what) { return sheet.contains(QLatin1String(what)); };
  if (mentions("QCheckBox"))
    out += "QCheckBox { min-height: 44px; spacing: 12px; }"
           "QCheckBox::indicator { width: 28px; height: 28px; }";
  if (mentions("QListWidget") || mentions("QListView"))
    out += "QListWidget::item, QListView::item { min-height: 44px; padding-top: 4px; padding-bottom: 4px; }"
           "QListWidget::indicator, QListView::indicator { width: 28px; height: 28px; }";
  if (mentions("QSlider"))
    out += "QSlider:horizontal { min-height: 48px; }"
           "QSlider::groove:horizontal { height: 12px; border-radius: 6px; }"
           "QSlider::handle:horizontal { width: 44px; height: 44px; margin: -16px 0; border-radius: 22px; }";
  if (mentions("QScrollBar"))
    out += "QScrollBar:vertical { width: 20px; border-radius: 10px; }"
           "QScrollBar:horizontal { height: 20px; border-radius: 10px; }"
           "QScrollBar::handle:vertical { min-height: 44px; border-radius: 10px; }"
           "QScrollBar::handle:horizontal { min-width: 44px; border-radius: 10px; }";
  if (mentions("QTabBar")) out += "QTabBar::tab { min-height: 24px; }";
  if (mentions("QComboBox") || mentions("QLineEdit") || mentions("QSpinBox"))
    out += "QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QDateTimeEdit { min-height: 44px; }";
  return out;
}

// The Day theme keeps the colours. Other themes map each colour by its role and selector, using
// the disabled shade under ":disabled", and switch "-day.svg" images to the night or sun image.
QString translate(const QString& day_sheet) {
  const DisplaySettings& s = state().settings;
  QString out = day_sheet;
  if (s.theme != DisplayTheme::Day) {
    out = map_style_sheet_colours(day_sheet, [&](const QColor& c, ColourRole role, const QString& selector) {
      return themed_colour(c, role, s.theme, selector.contains(QLatin1String(":disabled")));
    });
    out.replace(QLatin1String("-day.svg"), s.theme == DisplayTheme::Night ? QLatin1String("-night.svg")
                                                                          : QLatin1String("-sun.svg"));
  }
  // A bare list of declarations styles the widget itself: there is nothing to enlarge in it, and
  // rules cannot follow it.
  if (s.touch && day_sheet.contains(QLatin1Char('{'))) out += touch_supplement(day_sheet);
  return out;
}

void show_sheet(QWidget* widget, const QString& day_sheet) {
  // Translates and caches through themed(), so repeated sheets are translated once per settings.
  const QString shown = themed(day_sheet);
  widget->setProperty(kDaySheet, day_sheet);
  widget->setProperty(kShownSheet, shown);
  // Skips setting an identical sheet, which would otherwise make Qt polish the widget again.
  if (widget->styleSheet() != shown) widget->setStyleSheet(shown);
}

// Shows the widget's sheet in the current look.
void reshow(QWidget* w) {
  if (w->property(kAsGiven).toBool()) {
    restyle(w);
    return;
  }
  const QString own = w->styleSheet();
  const QVariant day = w->property(kDaySheet);
  if (day.isValid()) {
    // A sheet set directly since (not through style()) is the widget's day sheet now.
    const bool replaced = own != w->property(kShownSheet).toString();
    show_sheet(w, replaced ? own : day.toString());
  } else if (!own.isEmpty()) {
    show_sheet(w, own);
  }
}

}  // namespace

void adopt(QWidget* root) {
  // Reshows the root and each of its descendants; a null root is ignored.
  if (!root) return;
  reshow(root);
  for (QWidget* w : root->findChildren<QWidget*>()) reshow(w);
}

const DisplaySettings& settings() { return state().settings; }
DisplayTheme current() { return state().settings.theme; }
bool touch() { return state().settings.touch; }
PositionFormat position_format() { return state().settings.position_format; }

void apply(const DisplaySettings& next) {
  State& st = state();
  // Equal settings change nothing, and no hooks run.
  if (next == st.settings) return;
  const bool look_changed = next.theme != st.settings.theme || next.touch != st.settings.touch;
  st.settings = next;
  // Cached translations depend on the old settings, so they are dropped before anything is shown
  // again.
  st.themed.clear();
  charts::set_current_chart_look(next.theme);
  // Only a change of theme or touch restyles widgets; a change such as the position format only
  // reaches the hooks.
  if (look_changed && qApp) {
    QApplication::setPalette(next.theme == DisplayTheme::Day ? QApplication::style()->standardPalette()
                                                             : theme_qpalette(next.theme));
    qApp->setStyleSheet(application_sheet(next.touch));
    for (QWidget* w : QApplication::allWidgets()) reshow(w);
  }
  auto hooks = st.hooks;  // a hook may add hooks (a rebuilt list)
  for (auto& [context, fn] : hooks)
    if (context) fn();
  // Hooks whose context has been destroyed are removed only after the copy has run.
  std::erase_if(st.hooks, [](const auto& h) { return h.first.isNull(); });
}

void on_change(QObject* context, std::function<void()> fn) {
  // The hook stays registered until its context is destroyed; nothing else removes it.
  state().hooks.emplace_back(QPointer<QObject>(context), std::move(fn));
}

void style(QWidget* widget, const QString& sheet) {
  if (!widget) return;
  // Clearing also removes the recorded sheets, so a later reshow does not bring the old sheet
  // back.
  if (sheet.isEmpty()) {
    widget->setProperty(kDaySheet, QVariant());
    widget->setProperty(kShownSheet, QVariant());
    widget->setStyleSheet(QString());
    return;
  }
  show_sheet(widget, sheet);
}

void style_as_given(QWidget* widget, std::function<QString()> make) {
  if (!widget) return;
  widget->setProperty(kAsGiven, true);
  state().as_given.insert(widget, std::move(make));
  // The destroyed signal removes the generator, so the map never keeps a pointer to a deleted
  // widget.
  QObject::connect(widget, &QObject::destroyed, [widget] { state().as_given.remove(widget); });
  restyle(widget);
}

void restyle(QWidget* widget) {
  // Widgets without a registered generator are left as they are.
  const auto it = state().as_given.constFind(widget);
  if (it == state().as_given.constEnd()) return;
  const QString sheet = (*it)();
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QString themed(const QString& sheet) {
  State& st = state();
  // Day without touch shows sheets exactly as written, so nothing is cached.
  if (st.settings.theme == DisplayTheme::Day && !st.settings.touch) return sheet;
  auto it = st.themed.constFind(sheet);
  if (it == st.themed.constEnd()) {
    // Bounds the cache: past 4096 sheets it is emptied and refilled as sheets come back.
    if (st.themed.size() > 4096) st.themed.clear();
    it = st.themed.insert(sheet, translate(sheet));
  }
  return *it;
}

// A single colour in the current theme, as translate() maps colours inside sheets.
QColor colour(const QColor& day, ColourRole role) { return themed_colour(day, role, state().settings.theme); }

QString application_sheet(bool touch) {
  // Buttons have always been finger-sized; touch adds rows, check boxes, fields, sliders and tabs.
  QString s =
      "QPushButton { min-height: 44px; padding: 6px 14px; font-size: 14px; }\n"
      "QToolButton { min-height: 44px; }\n"
      "QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 36px; font-size: 13px; }\n"
      "QListWidget::item, " + QString(kModelListSelector) + "::item { padding: 6px 8px; }\n";
  // Touch mode adds size rules for check boxes, list rows, fields, sliders, tabs and menus.
  if (touch) {
    s += "QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QDateTimeEdit { min-height: 44px; }\n"
         "QListWidget::item, QListView::item { min-height: 44px; padding: 4px 8px; }\n"
         "QCheckBox { min-height: 44px; spacing: 12px; }\n"
         "QCheckBox::indicator { width: 28px; height: 28px; }\n"
         "QListWidget::indicator, QListView::indicator { width: 28px; height: 28px; }\n"
         "QSlider:horizontal { min-height: 48px; }\n"
         "QTabBar::tab { min-height: 24px; }\n"
         "QMenuBar::item { padding: 10px 14px; }\n"
         "QMenu::item { padding: 12px 24px; }\n";
  }
  return s;
}

// ---- Fragments -------------------------------------------------------------------------------

QString group_box(const QString& title_colour, const QString& selector, const QString& background,
                  const QString& margin_top) {
  // The arguments fill the sheet in order: selector, border colour, top margin, background, title
  // colour.
  return QString(
             "%1 { font-weight: bold; color: white; border: 1px solid %2; border-radius: 8px; margin-top: %3;"
             " padding: 5px; background-color: %4; }"
             "%1::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; color: %5; }")
      .arg(selector, kBorder, margin_top, background, title_colour);
}

QString group_box_centred(const QString& title_colour, const QString& selector) {
  return QString(
             "%1 { font-weight: bold; color: %2; border: 1px solid %3; border-radius: 8px; margin-top: 15px;"
             " padding: 5px; }"
             "%1::title { subcontrol-origin: margin; subcontrol-position: top center; padding: 0 5px; color: %4; }")
      .arg(selector, kText, kBorder, title_colour);
}

void mark_as_list(QWidget* view) { view->setProperty("skv_list", true); }

// %6 is used before %1 in the text, but QString::arg fills placeholders by number, so it still
// takes the model list selector.
QString list() {
  return QString(
             "QListWidget, %6, QTextEdit, QPlainTextEdit, QTableWidget { background-color: %1; color: %2;"
             " border: 1px solid %3; border-radius: 4px; }"
             "QListWidget::item:hover, %6::item:hover { background-color: #333333; }"
             "QListWidget::item:selected, %6::item:selected { background-color: %4; color: %5; }")
      .arg(kField, kText, kBorder, kFieldHover, kCyan, kModelListSelector);
}

QString table() {
  return QString(
             "QTableWidget { alternate-background-color: #222222; gridline-color: %1; }"
             "QTableWidget::item:selected { background-color: %2; color: %3; }"
             "QHeaderView::section { background-color: %4; color: %3; border: 1px solid %1;"
             " padding: 4px 2px; font-weight: bold; }"
             "QTableCornerButton::section { background-color: %4; border: 1px solid %1; }")
      .arg(kBorder, kFieldHover, kCyan, kGroupBackground);
}

QString inputs() {
  return QString(
             "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateTimeEdit { background-color: %1; color: %2;"
             " border: 1px solid %3; border-radius: 4px; padding: 4px; }"
             "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QDateTimeEdit:focus,"
             " QComboBox:hover { border: 1px solid %4; }")
      .arg(kField, kText, kBorder, kCyan);
}

QString button(const QString& normal, const QString& hover, const QString& pressed, const QString& selector,
               const QString& extra) {
  // extra goes inside the base rule, after the padding, so its declarations apply to every state.
  QString s = QString(
                  "%1 { background-color: %2; color: white; font-weight: bold; border: none; border-radius: 4px;"
                  " padding: 8px; %3 }"
                  "%1:hover { background-color: %4; }"
                  "%1:disabled { background-color: #555555; color: #999999; }")
                  .arg(selector, normal, extra, hover);
  // Without a pressed colour, no pressed rule is added.
  if (!pressed.isEmpty()) s += QString("%1:pressed { background-color: %2; }").arg(selector, pressed);
  return s;
}

QString plain_button(const QString& selector) {
  return QString(
             "%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: 4px; padding: 6px; }"
             "%1:hover { background-color: %5; border: 1px solid %6; }")
      .arg(selector, kField, kText, kBorder, kFieldHover, kCyan);
}

QString title(const QString& colour, int px, int bottom_margin_px) {
  // Bare declarations without a selector, so translate() adds no touch rules to this sheet.
  return QString("font-size: %1px; font-weight: bold; color: %2; margin-bottom: %3px;")
      .arg(px)
      .arg(colour)
      .arg(bottom_margin_px);
}

QString dialog() {
  return QString("QDialog { background-color: %1; color: %2; } QLabel { color: %2; }")
             .arg(kGroupBackground, kText) +
         inputs() + plain_button() + check_indicator();
}

QString scroll_bar(const QString& hover_colour) {
  return QString(
             "QScrollBar:vertical { background: %1; width: 12px; border-radius: 6px; }"
             "QScrollBar::handle:vertical { background: #555555; min-height: 20px; border-radius: 6px; }"
             "QScrollBar::handle:vertical:hover { background: %2; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
             "QScrollBar:horizontal { background: %1; height: 12px; border-radius: 6px; }"
             "QScrollBar::handle:horizontal { background: #555555; min-width: 20px; border-radius: 6px; }"
             "QScrollBar::handle:horizontal:hover { background: %2; }"
             "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(kField, hover_colour);
}

QString check_indicator(const QString& selector) {
  // The sheet refers to a resource image, so the images are registered first.
  skv_register_ui_images();
  return QString(
             "%1::indicator { width: 16px; height: 16px; border: 1px solid #9e9e9e; border-radius: 3px;"
             " background-color: %2; image: none; }"
             "%1::indicator:checked { background-color: %3; border: 1px solid %3;"
             " image: url(:/skv/tick-day.svg); }")
      .arg(selector, kGroupBackground, kCyan);
}

QString item_check_indicator(const QString& selector) {
  skv_register_ui_images();
  // Colours and tick are resolved now for the current theme, so this sheet must be built again
  // after the theme changes.
  const DisplayTheme look = current();
  const auto shown = [](const QString& day, ColourRole role) { return colour(QColor(day), role).name(); };
  const char* tick = look == DisplayTheme::Night ? "night" : look == DisplayTheme::Sun ? "sun" : "day";
  return QString(
             "%1::item { padding-left: 0px; }"
             "%1::indicator { width: 16px; height: 16px; border: 1px solid %2; border-radius: 3px;"
             " background-color: %3; image: none; }"
             "%1::indicator:checked { background-color: %4; border: 1px solid %4; image: url(:/skv/tick-%5.svg); }")
      .arg(selector, shown("#9e9e9e", ColourRole::Line), shown(kGroupBackground, ColourRole::Background),
           shown(kCyan, ColourRole::Background), QLatin1String(tick));
}

}  // namespace skv::ui::theme
