/*
 * Maps a colour written for the day look to what the night or sun theme shows in a given role, and
 * builds the Qt palette from the same mapping. themed_colour picks night() or sun() by theme. Each
 * of them first looks up exact day greys in a fixed table, which keeps the window, group, field
 * and hover shades apart. Any other colour is derived from the day colour's relative luminance.
 * Every result keeps the day colour's alpha through with_alpha.
 */
#include "ui/theme_palette.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "ui/charts/chart_theme.h"

namespace skv::ui {
namespace {

using charts::relative_luminance;

// Blends each channel linearly: t = 0 gives a, t = 1 gives b, t = 0.5 the midpoint. The result is
// opaque, so callers put the alpha back with with_alpha.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

// Greys (HSV saturation below 0.15) get their own rules in sun: white as text, fixed greys as
// backgrounds and lines.
bool is_grey(const QColor& c) { return c.toHsv().hsvSaturationF() < 0.15f; }

QColor with_alpha(QColor c, const QColor& of) {
  c.setAlpha(of.alpha());
  return c;
}

// The day look's greys as backgrounds, exactly: the window, the groups, the fields and their
// hover and selection, which must stay apart from each other.
const QHash<QRgb, QRgb>& night_backgrounds() {
  // Keys and values are RGB without alpha. Callers mask the day colour with 0xffffff before the
  // lookup, so a semi-transparent grey still matches.
  static const QHash<QRgb, QRgb> table = {
      {0x000000, 0x000000}, {0x1a1a1a, 0x000000}, {0x1e1e1e, 0x050000}, {0x222222, 0x0a0000},
      {0x2a2a2a, 0x120000}, {0x303030, 0x1a0000}, {0x333333, 0x200000}, {0x3a3a3a, 0x3a0000},
      {0x3d3d3d, 0x240000}, {0x404040, 0x2a0000}, {0x555555, 0x3a0000},
  };
  return table;
}

const QHash<QRgb, QRgb>& sun_backgrounds() {
  static const QHash<QRgb, QRgb> table = {
      {0x000000, 0x000000}, {0x1a1a1a, 0x000000}, {0x1e1e1e, 0x000000}, {0x222222, 0x0f0f0f},
      {0x2a2a2a, 0x141414}, {0x303030, 0x262626}, {0x333333, 0x262626}, {0x3a3a3a, 0x333333},
      {0x3d3d3d, 0x333333}, {0x404040, 0x333333}, {0x555555, 0x3d3d3d},
  };
  return table;
}

constexpr QRgb kNightText = 0xff5040;
constexpr QRgb kNightDisabledText = 0x9a2c20;
// The upper bound of a derived night background's red channel; the formula below never goes past
// it.
constexpr double kNightBackgroundMax = 0x3a;

QColor night(const QColor& day, ColourRole role, bool disabled) {
  const double lum = relative_luminance(day);
  switch (role) {
    // Every enabled text becomes the same red whatever the day colour's hue or luminance. Disabled
    // text becomes a darker red.
    case ColourRole::Text: return with_alpha(QColor(disabled ? kNightDisabledText : kNightText), day);
    case ColourRole::Background: {
      const QRgb rgb = day.rgb() & 0xffffff;
      if (const auto it = night_backgrounds().constFind(rgb); it != night_backgrounds().constEnd())
        return with_alpha(QColor(*it), day);
      // Brighter by day, brighter by night, up to the darkest red any text still reads on.
      const int red = static_cast<int>(std::lround(kNightBackgroundMax * std::sqrt(std::min(lum, 0.3) / 0.3)));
      return with_alpha(QColor(red, 0, 0), day);
    }
    case ColourRole::Line: {
      // Lines run from 0x50 at luminance 0 to 0xd0 at 0.6 or above, with green and blue at an
      // eighth and a sixteenth of the red. Luminance 0.6 gives (208, 26, 13).
      const int red = static_cast<int>(std::lround(0x50 + (0xd0 - 0x50) * std::sqrt(std::min(lum, 0.6) / 0.6)));
      return with_alpha(QColor(red, red / 8, red / 16), day);
    }
  }
  return day;
}

QColor sun(const QColor& day, ColourRole role, bool disabled) {
  const double lum = relative_luminance(day);
  switch (role) {
    case ColourRole::Text: {
      if (disabled) return with_alpha(QColor(0x9a, 0x9a, 0x9a), day);
      // A grey, or a dark text (by day on a light background): white. A coloured text keeps its
      // hue, lightened until it reads on the darkest coloured background.
      if (is_grey(day) || lum < 0.18) return with_alpha(QColor(Qt::white), day);
      QColor c = day.toRgb();
      // Each step blends the day colour a further 0.1 of the way toward white until luminance
      // reaches 0.5. The limit on t stops the loop at about pure white.
      for (double t = 0.1; relative_luminance(c) < 0.5 && t <= 1.0; t += 0.1) c = mix(day.toRgb(), Qt::white, t);
      return with_alpha(c, day);
    }
    case ColourRole::Background: {
      const QRgb rgb = day.rgb() & 0xffffff;
      if (const auto it = sun_backgrounds().constFind(rgb); it != sun_backgrounds().constEnd())
        return with_alpha(QColor(*it), day);
      // Greys not in the table: near-black ones (luminance under 0.02) become black, the rest
      // 0x333333.
      if (is_grey(day)) return with_alpha(QColor(lum < 0.02 ? 0x000000 : 0x333333), day);
      QColor c = day.toRgb();
      // Darkens in steps of 0.05 toward black, keeping the hue, until luminance is at most 0.05. A
      // colour already that dark is returned as it is.
      for (double t = 0.1; relative_luminance(c) > 0.05 && t <= 1.0; t += 0.05) c = mix(day.toRgb(), Qt::black, t);
      return with_alpha(c, day);
    }
    case ColourRole::Line: {
      if (is_grey(day)) return with_alpha(QColor(0xc0, 0xc0, 0xc0), day);
      QColor c = day.toRgb();
      // The same lightening as for texts, but it stops at luminance 0.35.
      for (double t = 0.1; relative_luminance(c) < 0.35 && t <= 1.0; t += 0.1) c = mix(day.toRgb(), Qt::white, t);
      return with_alpha(c, day);
    }
  }
  return day;
}

}  // namespace

QColor themed_colour(const QColor& day, ColourRole role, DisplayTheme theme, bool disabled) {
  // An invalid or fully transparent colour comes back unchanged in every theme, so unset colours
  // and transparent backgrounds stay that way.
  if (!day.isValid() || day.alpha() == 0) return day;
  switch (theme) {
    case DisplayTheme::Night: return night(day, role, disabled);
    case DisplayTheme::Sun: return sun(day, role, disabled);
    case DisplayTheme::Day: break;
  }
  return day;
}

QPalette theme_qpalette(DisplayTheme theme) {
  // Each entry is a day colour given the role it plays, so the palette follows the same mapping as
  // the sheets.
  const auto c = [&](const char* day, ColourRole role) { return themed_colour(QColor(day), role, theme); };
  QPalette p;
  p.setColor(QPalette::Window, c("#1e1e1e", ColourRole::Background));
  p.setColor(QPalette::WindowText, c("#e0e0e0", ColourRole::Text));
  p.setColor(QPalette::Base, c("#2a2a2a", ColourRole::Background));
  p.setColor(QPalette::AlternateBase, c("#222222", ColourRole::Background));
  p.setColor(QPalette::Text, c("#e0e0e0", ColourRole::Text));
  p.setColor(QPalette::Button, c("#2a2a2a", ColourRole::Background));
  p.setColor(QPalette::ButtonText, c("#e0e0e0", ColourRole::Text));
  p.setColor(QPalette::BrightText, c("#ffffff", ColourRole::Text));
  p.setColor(QPalette::Highlight, c("#3a3a3a", ColourRole::Background));
  p.setColor(QPalette::HighlightedText, c("#00e5ff", ColourRole::Text));
  p.setColor(QPalette::ToolTipBase, c("#2a2a2a", ColourRole::Background));
  p.setColor(QPalette::ToolTipText, c("#e0e0e0", ColourRole::Text));
  p.setColor(QPalette::PlaceholderText, c("#9e9e9e", ColourRole::Text));
  p.setColor(QPalette::Link, c("#00e5ff", ColourRole::Text));
  // The disabled text roles take a mid grey through the disabled branch, which night and sun each
  // map to their own dimmed text. In day it stays #777777.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, themed_colour(QColor("#777777"), ColourRole::Text, theme, true));
  return p;
}

}  // namespace skv::ui
