#pragma once
// The program's look in one place.
//
// Sheets are written in the day look's colours (the constants and fragments below), and set with
// theme::style(widget, sheet) rather than QWidget::setStyleSheet: the widget then shows the
// sheet in the current theme (day, night or sun; core/display_settings.h), and again in each
// theme the crew switches to, live. A colour is rewritten by the role its property gives it (a
// text, a background, a line) into the theme's palette (theme_palette.h), so texts stay readable
// on their backgrounds in every theme. With touch-sized controls on, the sheet also gets the
// larger sizes of the elements it styles.
//
// Colours that are not in a sheet (a list item's, a chart's) come from theme::colour() or the
// charts' look, and are set again from a theme::on_change() hook. Data colours (a sail
// configuration's swatch and line) go through the chart look's data_colour().
//
// GUI thread only (QString, widgets).

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

#include "core/display_settings.h"
#include "ui/style_sheet_colours.h"

class QWidget;

namespace skv::ui::theme {

// Colours of the day look.
inline constexpr const char* kCyan = "#00e5ff";
inline constexpr const char* kOrange = "#ff9100";
inline constexpr const char* kPink = "#ff4081";
inline constexpr const char* kAmber = "#ffc107";
inline constexpr const char* kWindow = "#1e1e1e";       // tab background
inline constexpr const char* kGroupBackground = "#1a1a1a";
inline constexpr const char* kField = "#2a2a2a";        // lists, inputs, plain buttons
inline constexpr const char* kFieldHover = "#3a3a3a";
inline constexpr const char* kBorder = "#3d3d3d";
inline constexpr const char* kText = "#e0e0e0";
inline constexpr const char* kMutedText = "#cccccc";
inline constexpr const char* kGreen = "#4CAF50";
inline constexpr const char* kRed = "#F44336";
inline constexpr const char* kErrorBorder = "#e53935";
inline constexpr const char* kWarningText = "#ffcc00";
// Teal buttons; white text reads on all three at 4.5:1 or more.
inline constexpr const char* kTeal = "#00796b";
inline constexpr const char* kTealHover = "#00695c";
inline constexpr const char* kTealPressed = "#004d40";

// ---- Theme and touch --------------------------------------------------------------------------

// The settings shown now (day, touch off and decimal positions until apply() is called).
const DisplaySettings& settings();
DisplayTheme current();
bool touch();
PositionFormat position_format();

// Shows every bound widget in the settings' theme and sizes, sets the application's palette and
// sheet and the charts' look, then runs the on_change hooks. Nothing happens when the settings
// are the ones shown. Saving them is the caller's business (see MainUIImpl and the Parameters
// tab's display group).
void apply(const DisplaySettings& settings);

// Shows root and its children in the current look, their sheets taken as day sheets wherever
// they were set with QWidget::setStyleSheet rather than style(): a page built that way after
// the look was applied (at start, in night) then shows in it at once. The main window calls it
// on every page it builds; apply() does the same for every widget.
void adopt(QWidget* root);

// Runs fn after every apply() that changed something, in the order of the calls, until context is
// destroyed.
void on_change(QObject* context, std::function<void()> fn);

// Sets `sheet` (written in day colours) on the widget in the current theme, and again after each
// change of theme or touch. Calling it again replaces the sheet (a state change). An empty sheet
// removes the widget's own sheet.
void style(QWidget* widget, const QString& sheet);
// A sheet that is shown as `make` writes it, never rewritten: its colours are data, not the
// look's (a sail configuration's swatch, drawn in the charts' data colour of the theme). `make`
// runs now, after each change of theme, and on restyle().
void style_as_given(QWidget* widget, std::function<QString()> make);
// Makes a style_as_given() sheet again (its data changed).
void restyle(QWidget* widget);
// The sheet as style() would set it now (tests, and sheets handed to something that is not a
// widget).
QString themed(const QString& sheet);
// A day colour as the current theme shows it in the given role (list items, painted labels).
QColor colour(const QColor& day, ColourRole role);

// The application-wide sheet: sizes only, touch-sized when touch is on.
QString application_sheet(bool touch);
// The height of a row, a button or a check box that a finger can hit.
inline constexpr int kTouchTarget = 44;

// ---- Fragments (day colours; give them to style()) ---------------------------------------------

// A group box: bold title in `title_colour`, 10 px from the left, 1 px border with 8 px
// corners, 15 px top margin, 5 px padding, near-black background. `selector` narrows it to
// one object ("QGroupBox#ais") when a tab styles its groups differently.
QString group_box(const QString& title_colour, const QString& selector = "QGroupBox",
                  const QString& background = kGroupBackground, const QString& margin_top = "15px");
// Same frame with the title centred on top.
QString group_box_centred(const QString& title_colour, const QString& selector = "QGroupBox");

// A QListView over a model (the lists of long inventories) takes the lists' look through this
// selector, which matches it by a property: the drop-down views of combo boxes are QListViews
// too, and keep their own look. mark_as_list sets the property on a view before it is styled.
inline constexpr const char* kModelListSelector = "QListView[skv_list=\"true\"]";
void mark_as_list(QWidget* view);

// Lists (list widgets and marked list views) and text panes: dark grey, light text, thin border;
// selection and hover in cyan.
QString list();
// Data tables (the AIS positions tables): dark alternate rows, cyan bold headers on the group
// background, selection in cyan. Combine with list().
QString table();
// Line edits, spin boxes and combo boxes: dark grey, border turns cyan on focus and hover.
QString inputs();
// A solid push button: white bold text, no border, 4 px corners. `extra` goes into the button's
// own rule ("color: black;" on a light colour).
QString button(const QString& normal, const QString& hover, const QString& pressed = {},
               const QString& selector = "QPushButton", const QString& extra = {});
// The plain dark button of the ballast and parameters tabs: #2a2a2a, cyan border on hover.
QString plain_button(const QString& selector = "QPushButton");
// A tab or group title label.
QString title(const QString& colour, int px = 20, int bottom_margin_px = 15);
// The modal dialogs' look (add/edit dialogs): dark background, light text, dark inputs whose
// border turns cyan on focus.
QString dialog();
// Scroll bars of the dark panes, vertical and horizontal: 12 px on the field colour, a grey
// handle that turns `hover_colour` under the pointer, no arrow buttons.
QString scroll_bar(const QString& hover_colour = kCyan);
// Check boxes (`selector`: "QCheckBox", "QListWidget" or kModelListSelector) that show their state on a dark
// background: a light frame, and when checked the accent colour with a tick that contrasts with
// it (url(:/skv/tick-day.svg); each theme has its own -night and -sun image).
QString check_indicator(const QString& selector = "QCheckBox");
// The check boxes of a list whose rows carry their own background (a chosen sail's green), as the
// list's own sheet in the current theme, for style_as_given: a box of one size in every look with
// the row's text at its side. The sheets of check_indicator() and the touch sizes draw the box
// where the style has not left room for it on such rows, over the row's first letters.
QString item_check_indicator(const QString& selector = "QListWidget");

}  // namespace skv::ui::theme
