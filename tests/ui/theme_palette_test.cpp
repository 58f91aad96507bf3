// Texts read on their backgrounds (WCAG AA, 4.5:1) in every theme: the pairs the pages' sheets
// use, as each theme shows them, and the Qt palette of what no sheet styles.
#include "ui/theme_palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/charts/chart_theme.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

using charts::contrast_ratio;
constexpr double kAA = 4.5;

struct Pair {
  const char* text;
  const char* background;
  const char* where;
};

// Day colours as the sheets write them: text on the background it is shown on.
constexpr Pair kPairs[] = {
    {theme::kText, theme::kWindow, "text on a tab"},
    {theme::kText, theme::kGroupBackground, "text in a group"},
    {theme::kText, theme::kField, "list and input text"},
    {theme::kText, theme::kFieldHover, "text on a hovered row"},
    {theme::kCyan, theme::kFieldHover, "selected row"},
    {theme::kCyan, theme::kGroupBackground, "table header, cyan title"},
    {theme::kOrange, theme::kGroupBackground, "orange title"},
    {theme::kPink, theme::kGroupBackground, "pink title"},
    {theme::kMutedText, theme::kGroupBackground, "help text"},
    {"#9e9e9e", theme::kGroupBackground, "hints"},
    {"#9e9e9e", theme::kField, "placeholder"},
    {"#ff6e6e", theme::kField, "Save maneuver time: OFF"},
    {"#00c853", theme::kField, "Save maneuver time: ON"},
    {theme::kWarningText, theme::kGroupBackground, "layout warning"},
    {"#ffffff", theme::kTeal, "Save buttons"},
    {"#ffffff", theme::kTealHover, "Save buttons, hovered"},
    {"#ffffff", theme::kTealPressed, "Save buttons, pressed"},
    {"#ffffff", "#b71c1c", "Save Data: OFF"},
    {"#ffffff", "#2e7d32", "Save Data: ON"},
    {"#000000", theme::kOrange, "Switch to Sailect"},
    {"#ffffff", "#000000", "window text"},
};

TEST(ThemePalette, TextsReachAAOnTheirBackgroundsInEveryTheme) {
  for (const DisplayTheme t : {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun}) {
    for (const Pair& p : kPairs) {
      const QColor text = themed_colour(QColor(p.text), ColourRole::Text, t);
      const QColor back = themed_colour(QColor(p.background), ColourRole::Background, t);
      EXPECT_GE(contrast_ratio(text, back), kAA)
          << p.where << " in " << display_theme_name(t) << ": " << text.name().toStdString() << " on "
          << back.name().toStdString();
    }
    const QPalette pal = theme_qpalette(t);
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
        {QPalette::WindowText, QPalette::Window},       {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},      {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::PlaceholderText, QPalette::Base},
    };
    if (t == DisplayTheme::Day) continue;  // by day Qt's own palette is used
    for (const auto& [fg, bg] : roles)
      EXPECT_GE(contrast_ratio(pal.color(fg), pal.color(bg)), kAA) << display_theme_name(t) << " palette role " << fg;
  }
}

// By night nothing is white, green or blue: every text is red and no background lighter than a
// dark red.
TEST(ThemePalette, NightKeepsToDimRed) {
  for (const Pair& p : kPairs) {
    const QColor text = themed_colour(QColor(p.text), ColourRole::Text, DisplayTheme::Night);
    const QColor back = themed_colour(QColor(p.background), ColourRole::Background, DisplayTheme::Night);
    EXPECT_GT(text.red(), 2 * std::max(text.green(), text.blue())) << p.where;
    EXPECT_LE(back.red(), 0x3a) << p.where;
    EXPECT_EQ(back.green() + back.blue(), 0) << p.where;
  }
}

}  // namespace
}  // namespace skv::ui
