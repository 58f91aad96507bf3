#pragma once
// The program's dark look in one place: the colours the tabs share and the style-sheet
// fragments built from them (group boxes, lists, inputs, buttons, titles, dialogs). A tab
// combines fragments instead of repeating literals, so one change restyles every tab alike.
// GUI thread only (QString).

#include <QString>

namespace skv::ui::theme {

// Colours.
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
inline constexpr const char* kTeal = "#00796b";
inline constexpr const char* kTealHover = "#00897b";
inline constexpr const char* kTealPressed = "#00695c";

// A group box: bold title in `title_colour`, 10 px from the left, 1 px border with 8 px
// corners, 15 px top margin, 5 px padding, near-black background. `selector` narrows it to
// one object ("QGroupBox#ais") when a tab styles its groups differently.
QString group_box(const QString& title_colour, const QString& selector = "QGroupBox",
                  const QString& background = kGroupBackground, const QString& margin_top = "15px");
// Same frame with the title centred on top.
QString group_box_centred(const QString& title_colour, const QString& selector = "QGroupBox");

// Lists and text panes: dark grey, light text, thin border; selection and hover in cyan.
QString list();
// Data tables (the AIS positions tables): dark alternate rows, cyan bold headers on the group
// background, selection in cyan. Combine with list().
QString table();
// Line edits, spin boxes and combo boxes: dark grey, border turns cyan on focus and hover.
QString inputs();
// A solid push button: white bold text, no border, 4 px corners.
QString button(const QString& normal, const QString& hover, const QString& pressed = {},
               const QString& selector = "QPushButton", const QString& extra = {});
// The plain dark button of the ballast and parameters tabs: #2a2a2a, cyan border on hover.
QString plain_button(const QString& selector = "QPushButton");
// A tab or group title label.
QString title(const QString& colour, int px = 20, int bottom_margin_px = 15);
// The modal dialogs' look (add/edit dialogs): dark background, light text, dark inputs whose
// border turns cyan on focus.
QString dialog();
// Vertical scroll bars of the dark panes.
QString scroll_bar(const QString& hover_colour = kCyan);

}  // namespace skv::ui::theme
