/*
 * Tests that map_style_sheet_colours passes every colour literal in a Qt style sheet to a caller's
 * mapping, tagged with a role chosen from the declaration's property, and writes the result back.
 * It also tests that parse_style_sheet splits a sheet into rules, declarations and parsed colours.
 * by_role ignores the colour it is given, so each rewritten value shows which role the rewriter
 * picked.
 */
#include "ui/style_sheet_colours.h"

#include <gtest/gtest.h>

namespace skv::ui {
namespace {

// A mapping that shows what it was asked: texts white, backgrounds black, lines grey.
QColor by_role(const QColor&, ColourRole role, const QString&) {
  switch (role) {
    case ColourRole::Text: return QColor("#ffffff");
    case ColourRole::Background: return QColor("#000000");
    case ColourRole::Line: return QColor("#808080");
  }
  // Reached only for a value outside the three listed roles.
  return {};
}

TEST(StyleSheetColours, RewritesColoursByTheirPropertyOnly) {
  struct Case {
    const char* sheet;
    const char* expected;
  };
  // The expectations fix the role of each property: color and selection-color are Text, background
  // and alternate-background are Background, border and gridline are Line. Shorthands such as #fff
  // come back in six-digit form.
  const Case cases[] = {
      // A bare declaration list, as a label's own sheet.
      {"color: #e0e0e0; font-weight: bold;", "color: #ffffff; font-weight: bold;"},
      // Rules: every kind of colour literal, alpha kept as written.
      {"QGroupBox { color: white; border: 1px solid #3d3d3d; background-color: rgba(0, 229, 255, 0.03); }",
       "QGroupBox { color: #ffffff; border: 1px solid #808080; background-color: rgba(0, 0, 0, 0.03); }"},
      {"QListWidget::item:selected { background-color: #3a3a3a; color: #00e5ff; selection-color: #fff; }",
       "QListWidget::item:selected { background-color: #000000; color: #ffffff; selection-color: #ffffff; }"},
      {"QTableWidget { alternate-background-color: #222222; gridline-color: red; }",
       "QTableWidget { alternate-background-color: #000000; gridline-color: #808080; }"},
      // Object names that look like colours, other properties, transparent and comments stay.
      {"QFrame#cafe_box { background: transparent; border-left: 4px solid #64ffda; } /* #123456 */",
       "QFrame#cafe_box { background: transparent; border-left: 4px solid #808080; } /* #123456 */"},
      {"QLabel#add { font-family: 'Courier New'; image: url(:/skv/tick-day.svg); }",
       "QLabel#add { font-family: 'Courier New'; image: url(:/skv/tick-day.svg); }"},
      {"", ""},
  };
  // Streaming the input sheet names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(map_style_sheet_colours(c.sheet, by_role), c.expected) << c.sheet;
}

TEST(StyleSheetColours, TheMappingSeesTheRuleItColours) {
  QStringList seen;
  map_style_sheet_colours("QPushButton { color: white; } QPushButton:disabled { color: #999999; }",
                          [&](const QColor& c, ColourRole, const QString& selector) {
                            seen << selector + "=" + c.name();
                            // Returning the colour unchanged keeps the sheet as it was, so only
                            // the calls are observed: one per colour, in rule order, with named
                            // colours already resolved to hex.
                            return c;
                          });
  EXPECT_EQ(seen, (QStringList{"QPushButton=#ffffff", "QPushButton:disabled=#999999"}));
}

TEST(StyleSheetColours, ParsesRulesDeclarationsAndColours) {
  const auto rules = parse_style_sheet(
      "QPushButton { background-color: #00796b; color: white; padding: 8px; }"
      "QPushButton:hover { background-color: rgba(0, 137, 123, 128); }");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].selector, "QPushButton");
  ASSERT_EQ(rules[0].declarations.size(), 3u);
  EXPECT_EQ(rules[0].declarations[0].property, "background-color");
  EXPECT_EQ(rules[0].declarations[0].colours, (std::vector<QColor>{QColor("#00796b")}));
  EXPECT_EQ(rules[0].declarations[1].colours, (std::vector<QColor>{QColor(Qt::white)}));
  EXPECT_TRUE(rules[0].declarations[2].colours.empty());
  EXPECT_EQ(rules[1].selector, "QPushButton:hover");
  ASSERT_EQ(rules[1].declarations[0].colours.size(), 1u);
  // An integer fourth rgba component is read as a 0–255 alpha, so 128 stays 128, unlike the 0.03
  // fraction above.
  EXPECT_EQ(rules[1].declarations[0].colours[0].alpha(), 128);

  // With no braces, the whole text is parsed as a single rule with an empty selector.
  const auto bare = parse_style_sheet("color: orange; margin-bottom: 10px;");
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_TRUE(bare[0].selector.isEmpty());
  EXPECT_EQ(bare[0].declarations[0].colours, (std::vector<QColor>{QColor("orange")}));
}

}  // namespace
}  // namespace skv::ui
