// The charts' looks: every text readable on what it is drawn on, in each theme; night light red
// and dim; series colours that stand out from the sun theme's white.
#include <gtest/gtest.h>

#include <QColor>

#include "ui/charts/chart_theme.h"
#include "ui/charts/percent_target_renderer.h"
#include "ui/charts/sail_color_map.h"

namespace skv::charts {
namespace {

// The three looks every theme test runs over.
constexpr DisplayTheme kLooks[] = {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun};

const char* name(DisplayTheme t) { return display_theme_name(t).data(); }

TEST(ChartTheme, TextsReadOnTheirBackgroundsInEveryLook) {
  for (const DisplayTheme look : kLooks) {
    const ChartTheme& t = chart_theme(look);
    struct Pair {
      const char* what;
      QColor text, background;
    };
    // The percent-target graph keeps its own theme per look, checked alongside the main chart
    // theme.
    const ChartTheme& graph = PercentTargetRenderer::theme(look);
    const Pair pairs[] = {
        {"text on figure", t.text, t.figure_background},
        {"text on axes", t.text, t.axes_background},
        {"muted text on axes", t.muted_text, t.axes_background},
        {"legend text", t.text, blend_over(t.legend_background, t.figure_background)},
        {"table header", t.table_header_text, t.table_header_background},
        {"weak cell", t.table_weak_text, t.table_weak_background},
        {"empty cell", t.table_cell_text, t.table_empty_background},
        {"graph title", graph.accent, graph.figure_background},
        {"graph labels", graph.text, graph.figure_background},
    };
    for (const Pair& p : pairs)
      EXPECT_GE(contrast_ratio(p.text, p.background), 4.5) << name(look) << ": " << p.what;
    // A Sailect cell: the speed over any configuration's colour laid on the figure.
    for (const std::string& hex : sail_palette()) {
      // Each palette colour is adapted to the look by data_colour, given the cell opacity, and
      // blended over the figure, as a table cell would appear.
      QColor fill = t.data_colour(QColor(QString::fromStdString(hex)));
      fill.setAlphaF(static_cast<float>(t.table_cell_opacity));
      EXPECT_GE(contrast_ratio(t.table_cell_text, blend_over(fill, t.figure_background)), 4.5)
          << name(look) << ": Sailect cell on " << hex;
    }
  }
}

TEST(ChartTheme, NightIsRedAndDim) {
  const ChartTheme& t = chart_theme(DisplayTheme::Night);
  for (const QColor& c : {t.figure_background, t.axes_background, t.text, t.muted_text, t.axis_line, t.grid_line,
                          t.legend_border, t.accent, t.reference_line, t.table_header_background, t.table_header_text,
                          t.table_edge, t.table_cell_text, t.table_weak_text}) {
    // No green or blue channel may exceed 0x50 in the night look.
    EXPECT_LE(c.green(), 0x50) << c.name().toStdString();
    EXPECT_LE(c.blue(), 0x50) << c.name().toStdString();
  }
  EXPECT_EQ(t.figure_background, QColor(Qt::black));
  // Series keep their hue at little more than half the light; a grey turns dark red.
  for (const std::string& hex : sail_palette()) EXPECT_LE(t.data_colour(QColor(QString::fromStdString(hex))).valueF(), 0.56f);
  const QColor grey = t.data_colour(QColor("#D3D3D3"));
  // Red must be more than three times the stronger of green and blue.
  EXPECT_GT(grey.red(), 3 * std::max(grey.green(), grey.blue()));
}

TEST(ChartTheme, SunSeriesStandOutFromWhite) {
  const ChartTheme& t = chart_theme(DisplayTheme::Sun);
  for (const std::string& hex : sail_palette())
    EXPECT_GE(contrast_ratio(t.data_colour(QColor(QString::fromStdString(hex))), t.axes_background), 3.0) << hex;
  // The sun look draws data lines thicker than the day look.
  EXPECT_GT(t.data_line_px, chart_theme(DisplayTheme::Day).data_line_px);
}

TEST(ChartTheme, DayIsTheFirstLookAndTheDefault) {
  // A default-constructed ChartTheme must equal the Day theme.
  const ChartTheme day;
  EXPECT_EQ(chart_theme(DisplayTheme::Day), day);
  // Day leaves series colours unchanged.
  EXPECT_EQ(day.data_colour(QColor("#FBBC05")), QColor("#FBBC05"));
  set_current_chart_look(DisplayTheme::Night);
  // default_chart_theme returns the same object as chart_theme for the current look. The look is
  // set back to Day afterwards, so later tests see the default.
  EXPECT_EQ(&default_chart_theme(), &chart_theme(DisplayTheme::Night));
  set_current_chart_look(DisplayTheme::Day);
  EXPECT_EQ(&default_chart_theme(), &chart_theme(DisplayTheme::Day));
}

TEST(ChartTheme, WcagContrast) {
  EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
  // #777777 on white comes out at about 4.48, just under the 4.5 minimum.
  EXPECT_NEAR(contrast_ratio(QColor("#777777"), Qt::white), 4.48, 0.01);
  EXPECT_NEAR(contrast_ratio(QColor("#d50000"), QColor("#2a2a2a")), 2.62, 0.01);
  // A fully transparent colour blended over black leaves black.
  EXPECT_EQ(blend_over(QColor(255, 0, 0, 0), Qt::black), QColor(Qt::black));
}

}  // namespace
}  // namespace skv::charts
