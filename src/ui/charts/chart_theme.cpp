/*
 * Builds the chart looks, hands out the one for a display theme and keeps the program's current
 * look. Day is a default-constructed ChartTheme; night and sun overwrite its fields, and
 * data_colour adapts series colours to the look using the contrast helpers at the end.
 */
#include "ui/charts/chart_theme.h"

#include <algorithm>
#include <cmath>

namespace skv::charts {
namespace {

ChartTheme night_theme() {
  ChartTheme t;
  t.look = DisplayTheme::Night;
  t.figure_background = QColor(0x00, 0x00, 0x00);
  t.axes_background = QColor(0x08, 0x00, 0x00);
  t.text = QColor(0xFF, 0x50, 0x40);
  t.muted_text = QColor(0xFF, 0x50, 0x40);
  t.axis_line = QColor(0x90, 0x18, 0x10);
  t.grid_line = QColor(0x4A, 0x08, 0x04);
  t.legend_background = QColor(0x00, 0x00, 0x00, 0xF0);
  t.legend_border = QColor(0x70, 0x10, 0x08);
  t.accent = QColor(0xFF, 0x50, 0x40);
  t.reference_line = QColor(0xB0, 0x10, 0x00, 0xCC);
  t.table_header_background = QColor(0x24, 0x00, 0x00);
  t.table_header_edge = QColor(0x60, 0x0C, 0x06);
  t.table_header_text = QColor(0xFF, 0x50, 0x40);
  t.table_edge = QColor(0x40, 0x06, 0x03);
  t.table_empty_background = QColor(0x00, 0x00, 0x00);
  t.table_cell_text = QColor(0xFF, 0x50, 0x40);
  t.table_weak_background = QColor(0x0C, 0x00, 0x00);
  t.table_weak_text = QColor(0xE8, 0x48, 0x38);
  // A faint tint of the configuration's colour: the red figures on it must stay readable.
  t.table_cell_opacity = 0.3;
  return t;
}

ChartTheme sun_theme() {
  ChartTheme t;
  t.look = DisplayTheme::Sun;
  t.figure_background = QColor(0xFF, 0xFF, 0xFF);
  t.axes_background = QColor(0xFF, 0xFF, 0xFF);
  t.text = QColor(0x00, 0x00, 0x00);
  t.muted_text = QColor(0x00, 0x00, 0x00);
  t.axis_line = QColor(0x00, 0x00, 0x00);
  t.grid_line = QColor(0x80, 0x80, 0x80);
  t.legend_background = QColor(0xFF, 0xFF, 0xFF);
  t.legend_border = QColor(0x00, 0x00, 0x00);
  t.accent = QColor(0x00, 0x3C, 0x8F);
  t.reference_line = QColor(0xC0, 0x00, 0x00);
  t.table_header_background = QColor(0x0D, 0x47, 0xA1);
  t.table_header_edge = QColor(0x00, 0x00, 0x00);
  t.table_header_text = QColor(0xFF, 0xFF, 0xFF);
  t.table_edge = QColor(0x60, 0x60, 0x60);
  t.table_empty_background = QColor(0xFF, 0xFF, 0xFF);
  t.table_cell_text = QColor(0x00, 0x00, 0x00);
  t.table_weak_background = QColor(0xD6, 0xD8, 0xDB);
  t.table_weak_text = QColor(0x00, 0x00, 0x00);
  // Fonts change field by field, so the family and any field not set here stay as the day look has
  // them.
  t.title_font.point_size = 15.0;
  t.axis_label_font.bold = true;
  t.tick_font.point_size = 11.0;
  t.tick_font.bold = true;
  t.legend_font.point_size = 10.5;
  t.data_line_px = 3.5;
  t.axis_line_px = 2.0;
  t.grid_line_px = 1.2;
  return t;
}

DisplayTheme g_look = DisplayTheme::Day;

}  // namespace

QColor ChartTheme::data_colour(const QColor& colour) const {
  // An invalid colour comes back unchanged under every look, so a missing colour stays missing.
  if (!colour.isValid() || look == DisplayTheme::Day) return colour;
  QColor c = colour.toHsv();
  if (look == DisplayTheme::Night) {
    // Hue kept so the configurations stay apart, at little more than half the light; a grey would
    // glow white, it turns dark red.
    const float value = std::min(c.valueF(), 0.55f);
    // Greys and near-greys become a saturated dark red at no more than 0.45 value, keeping the
    // input's alpha.
    if (c.hsvSaturationF() < 0.2f) return QColor::fromHsvF(0.0f, 0.9f, std::min(value, 0.45f), colour.alphaF());
    // Other colours keep their hue and saturation, with value capped at 0.55 and the input's alpha
    // kept.
    return QColor::fromHsvF(std::max(0.0f, c.hsvHueF()), c.hsvSaturationF(), value, colour.alphaF());
  }
  // Sun: a line must stand out from white (3:1, the rule for graphics).
  QColor out = colour;
  // Each darker(110) divides the value by 1.1. After 40 steps the loop stops even if 3:1 is not
  // reached, and a colour already at 3:1 comes back unchanged.
  for (int i = 0; i < 40 && contrast_ratio(out, Qt::white) < 3.0; ++i) out = out.darker(110);
  out.setAlphaF(colour.alphaF());
  return out;
}

const ChartTheme& chart_theme(DisplayTheme look) {
  // Each look is built once, on the first call, and the returned references stay valid for the
  // rest of the program.
  static const ChartTheme day;
  static const ChartTheme night = night_theme();
  static const ChartTheme sun = sun_theme();
  switch (look) {
    case DisplayTheme::Night: return night;
    case DisplayTheme::Sun: return sun;
    case DisplayTheme::Day: break;
  }
  // Day falls through to the default-constructed look.
  return day;
}

const ChartTheme& default_chart_theme() { return chart_theme(g_look); }
DisplayTheme current_chart_look() { return g_look; }
void set_current_chart_look(DisplayTheme look) { g_look = look; }

double relative_luminance(const QColor& c) {
  // Linearises an sRGB channel in [0, 1]. The weights sum to 1, so white gives 1 and black gives
  // 0.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const QColor rgb = c.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  // White on black gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend_over(const QColor& top, const QColor& bottom) {
  const QColor t = top.toRgb();
  const QColor b = bottom.toRgb();
  const double a = t.alphaF();
  // The result is opaque: red at alpha 0.3 over white gives (1, 0.7, 0.7).
  return QColor::fromRgbF(static_cast<float>(t.redF() * a + b.redF() * (1 - a)),
                          static_cast<float>(t.greenF() * a + b.greenF() * (1 - a)),
                          static_cast<float>(t.blueF() * a + b.blueF() * (1 - a)));
}

}  // namespace skv::charts
