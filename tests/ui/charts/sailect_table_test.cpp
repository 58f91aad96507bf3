// The Sailect grid: which cells it keeps, its sizes, and how the renderer draws the cells.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "polar/model/polar_queries.h"
#include "polar/model/polar_table.h"
#include "ui/charts/sailect_renderer.h"
#include "ui/charts/sailect_table.h"

namespace skv::charts {
namespace {

RecordTable polar_rows(const std::vector<std::tuple<std::string, double, double, double>>& rows) {
  RecordTable t = polar::empty_polar_table();
  for (const auto& [c, tws, twa, s] : rows)
    t.append_row(Record{{"sail_configuration", c}, {"TWS_bin", tws}, {"TWA_bin", twa}, {"boat_speed", s}});
  return t;
}

// A wins at 40 degrees, B at 45 (where A is also sailed, slower), both at 10, 11 and 12 knots.
RecordTable two_sails() {
  std::vector<std::tuple<std::string, double, double, double>> rows;
  for (const double tws : {10.0, 11.0, 12.0}) {
    rows.emplace_back("A", tws, 40, 6.0);
    rows.emplace_back("A", tws, 45, 6.1);
    rows.emplace_back("B", tws, 40, 5.5);
    rows.emplace_back("B", tws, 45, 6.6);
  }
  return polar::max_bsp_table(polar_rows(rows));
}

TEST(SailectGrid, FiltersOnTheWinnersOverAllConfigurations) {
  const RecordTable max_bsp = two_sails();
  SailectSelection only_a;
  only_a.sail_configurations = std::vector<std::string>{"A"};
  only_a.tws_filters = std::vector<double>{10, 11, 12};
  const SailectGrid g = build_sailect_grid(max_bsp, sailect_rows(max_bsp, only_a), true);
  // The 45-degree cells are won by B: with B deselected that row is gone, although A sails there.
  ASSERT_EQ(g.twa, (std::vector<double>{40}));
  ASSERT_EQ(g.configurations, (std::vector<std::string>{"A"}));
  for (std::size_t c = 0; c < g.tws.size(); ++c) EXPECT_EQ(g.speed[g.index(0, c)], 6.0);

  struct Case {
    const char* name;
    SailectSelection sel;
    std::size_t rows_kept;
  };
  SailectSelection none_text;
  none_text.sail_configuration = std::string();
  SailectSelection one_text;
  one_text.sail_configuration = std::string("B");
  SailectSelection empty_list_falls_back;  // an empty list gives way to the text
  empty_list_falls_back.sail_configurations = std::vector<std::string>{};
  empty_list_falls_back.sail_configuration = std::string("A");
  SailectSelection no_tws;
  no_tws.tws_filters = std::vector<double>{};
  SailectSelection tws_11;
  tws_11.tws_filters = std::vector<double>{11};
  const std::vector<Case> cases{{"everything", {}, 6},
                                {"empty text", none_text, 0},
                                {"one text", one_text, 3},
                                {"empty list, text", empty_list_falls_back, 3},
                                {"no wind speed", no_tws, 0},
                                {"one wind speed", tws_11, 2}};
  for (const Case& c : cases) EXPECT_EQ(sailect_rows(max_bsp, c.sel).size(), c.rows_kept) << c.name;
}

TEST(SailectGrid, CompactKeepsEvenWindSpeedsAndFiveDegreeAngles) {
  const RecordTable max_bsp = two_sails();
  const auto all = sailect_rows(max_bsp, {});
  const SailectGrid compact = build_sailect_grid(max_bsp, all, false);
  EXPECT_EQ(compact.tws, (std::vector<double>{10, 12}));
  EXPECT_EQ(compact.twa, (std::vector<double>{40, 45}));
  const SailectGrid detailed = build_sailect_grid(max_bsp, all, true);
  EXPECT_EQ(detailed.tws, (std::vector<double>{10, 11, 12}));
  // Only odd wind speeds: the compact grid has no column left.
  SailectSelection odd;
  odd.tws_filters = std::vector<double>{11};
  EXPECT_TRUE(build_sailect_grid(max_bsp, sailect_rows(max_bsp, odd), false).empty());
  EXPECT_FALSE(build_sailect_grid(max_bsp, sailect_rows(max_bsp, odd), true).empty());
  // A polar of even speeds and five-degree angles shows the same grid in both views.
  SailectSelection even;
  even.tws_filters = std::vector<double>{10, 12};
  const auto rows = sailect_rows(max_bsp, even);
  const SailectGrid a = build_sailect_grid(max_bsp, rows, false), b = build_sailect_grid(max_bsp, rows, true);
  EXPECT_EQ(a.tws, b.tws);
  EXPECT_EQ(a.twa, b.twa);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.winner, b.winner);
}

TEST(SailectGrid, BodySizesFollowTheNumberOfRows) {
  struct Case {
    std::size_t rows;
    bool detailed;
    double scale, row_height;
    int height;
  };
  const std::vector<Case> cases{
      {40, true, 1.6, 30, 1350},   {200, true, 1.2, 25, 2500}, {20, true, 3.0, 40, 1000},
      {37, false, 3.0, 31.5, 1000}, {181, false, 3.0, 25, 1000}, {60, true, 1.2, 25, 1650},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(sailect_vertical_scale(c.rows, c.detailed), c.scale, 1e-9) << c.rows;
    EXPECT_NEAR(sailect_row_height_px(c.rows), c.row_height, 1e-9) << c.rows;
    EXPECT_EQ(sailect_body_height_px(c.rows, c.detailed), c.height) << c.rows;
  }
  EXPECT_EQ(sailect_canvas_width_px(600), 800);
  EXPECT_EQ(sailect_canvas_width_px(1240), 1200);
  EXPECT_EQ(sailect_resized_width_px(300), 400);
  EXPECT_EQ(sailect_resized_width_px(1000), 980);
  const auto fr = sailect_column_fractions(4);
  ASSERT_EQ(fr.size(), 5u);
  EXPECT_DOUBLE_EQ(fr[0], 0.09);
  EXPECT_NEAR(fr[1] * 4 + fr[0], 1.0, 1e-12);
  EXPECT_EQ(sailect_twa_text(45), "45\xC2\xB0");
  EXPECT_EQ(sailect_tws_text(12.0), "12");
  EXPECT_EQ(sailect_speed_text(6.25), "6.2");
}

TEST(SailectRenderer, CellsWearTheirWinnersColourAndColumnsLineUp) {
  const RecordTable max_bsp = two_sails();
  SailectGrid g = build_sailect_grid(max_bsp, sailect_rows(max_bsp, {}), true);
  g.colors = {"#FF5252", "#4285F4"};  // A, B
  const QRectF body(0, 0, 1000, 1000), header(0, 0, 1000, 50);
  QImage img(1000, 1000, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    draw_sailect_body(p, body, g);
  }
  // Sample near a cell's left edge, away from its centred text.
  const auto sample = [&](int row, int col) {
    const QRectF r = sailect_cell_rect(body, g, row, col);
    return img.pixelColor(static_cast<int>(r.left() + 4), static_cast<int>(r.center().y()));
  };
  const auto blend = [](const char* hex) {
    const QColor c(hex);
    return QColor(static_cast<int>(std::lround(0.7 * c.red() + 0.3 * 255)),
                  static_cast<int>(std::lround(0.7 * c.green() + 0.3 * 255)),
                  static_cast<int>(std::lround(0.7 * c.blue() + 0.3 * 255)));
  };
  const auto close = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
  };
  EXPECT_TRUE(close(sample(0, 1), blend("#FF5252")));  // 40 degrees: A
  EXPECT_TRUE(close(sample(1, 1), blend("#4285F4")));  // 45 degrees: B
  EXPECT_TRUE(close(sample(0, 0), QColor("#1A73E8")));  // the angle column looks like the header
  for (int c = 0; c <= static_cast<int>(g.tws.size()); ++c) {
    EXPECT_DOUBLE_EQ(sailect_cell_rect(header, g, -1, c).left(), sailect_cell_rect(body, g, 0, c).left());
    EXPECT_DOUBLE_EQ(sailect_cell_rect(header, g, -1, c).right(), sailect_cell_rect(body, g, 0, c).right());
  }
  // The table fills the drawing area: 0.05..0.95 of the width, 0.05..1.0 of the height.
  EXPECT_DOUBLE_EQ(sailect_cell_rect(body, g, 0, 0).left(), 50);
  EXPECT_DOUBLE_EQ(sailect_cell_rect(body, g, 0, 0).top(), 0);
  EXPECT_DOUBLE_EQ(sailect_cell_rect(body, g, 1, 3).bottom(), 950);
  EXPECT_DOUBLE_EQ(sailect_cell_rect(body, g, 1, 3).right(), 950);
}

TEST(SailectRenderer, EmptyCellsAreLightGreyAndUncoloured) {
  // A cell with a speed but no configuration text shows nothing and no colour.
  RecordTable max_bsp = polar_rows({{"A", 10, 40, 6.0}, {"", 10, 45, 6.5}});
  SailectGrid g = build_sailect_grid(max_bsp, sailect_rows(max_bsp, {}), true);
  g.colors = {"#FF5252"};
  ASSERT_EQ(g.twa.size(), 2u);
  EXPECT_EQ(g.winner[g.index(1, 0)], -1);
  QImage img(1000, 600, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    draw_sailect_body(p, QRectF(0, 0, 1000, 600), g);
  }
  const QRectF r = sailect_cell_rect(QRectF(0, 0, 1000, 600), g, 1, 1);
  EXPECT_EQ(img.pixelColor(static_cast<int>(r.center().x()), static_cast<int>(r.center().y())), QColor("#F8F9FA"));
}

// Counts: a cell's winner brings its samples; under the threshold the cell is weak and greyed, and
// the tooltip tells the count (or that an imported cell has none).
TEST(SailectGrid, SampleCountsMakeWeakGreyCellsAndFillTheTooltip) {
  RecordTable polar = polar_rows({{"A", 10, 40, 6.0}, {"B", 10, 45, 6.6}, {"A", 12, 40, 6.2}, {"A", 12, 45, 6.3}});
  polar.add_column(Column::from_ints(polar::kSampleCount, {25, 4, 1, 0}, {1, 1, 1, 0}));
  const RecordTable max_bsp = polar::max_bsp_table(polar);
  SailectGrid g = build_sailect_grid(max_bsp, sailect_rows(max_bsp, {}), true);
  g.colors = {"#FF5252", "#4285F4"};
  g.weak_samples = 10;
  ASSERT_EQ(g.tws, (std::vector<double>{10, 12}));
  EXPECT_FALSE(g.weak(g.index(0, 0)));  // 25 samples
  EXPECT_TRUE(g.weak(g.index(1, 0)));   // 4
  EXPECT_FALSE(g.weak(g.index(1, 1)));  // imported: no count
  EXPECT_EQ(sailect_cell_tooltip(g, 0, 0), "TWA 40\xC2\xB0, TWS 10 kt\nA: 6.0 kt\n25 samples");
  EXPECT_EQ(sailect_cell_tooltip(g, 1, 0), "TWA 45\xC2\xB0, TWS 10 kt\nB: 6.6 kt\n4 samples (weak: fewer than 10)");
  EXPECT_EQ(sailect_cell_tooltip(g, 0, 1), "TWA 40\xC2\xB0, TWS 12 kt\nA: 6.2 kt\n1 sample (weak: fewer than 10)");
  EXPECT_EQ(sailect_cell_tooltip(g, 1, 1), "TWA 45\xC2\xB0, TWS 12 kt\nA: 6.3 kt\nsample count unknown (imported)");

  const QRectF body(0, 0, 1000, 600);
  QImage img(1000, 600, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    draw_sailect_body(p, body, g);
  }
  const auto left_of = [&](int row, int col) {
    const QRectF r = sailect_cell_rect(body, g, row, col);
    return img.pixelColor(static_cast<int>(r.left() + 4), static_cast<int>(r.center().y()));
  };
  EXPECT_EQ(left_of(1, 1), sailect_weak_background());  // weak, although B's colour would win
  EXPECT_NE(left_of(0, 1), sailect_weak_background());
  // The tooltip finds the cell under the pointer, and nothing over the angle column.
  for (std::size_t row = 0; row < 2; ++row)
    for (std::size_t col = 0; col < 2; ++col) {
      const QPointF centre = sailect_cell_rect(body, g, static_cast<int>(row), static_cast<int>(col) + 1).center();
      EXPECT_EQ(sailect_data_cell_at(body, g, centre), std::make_pair(row, col));
    }
  EXPECT_FALSE(sailect_data_cell_at(body, g, sailect_cell_rect(body, g, 0, 0).center()));
  EXPECT_FALSE(sailect_data_cell_at(body, g, QPointF(5, 5)));
}

}  // namespace
}  // namespace skv::charts
