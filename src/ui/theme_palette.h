#pragma once
// The three palettes: how each theme shows a colour that a sheet, written in day colours, gives a
// text, a background or a line.
//
//   day    the colours as written (the program's first look).
//   night  red on black. Every text is one warm red (#ff5040), every background a shade of dark
//          red no lighter than #3a0000, every line a darker red: at least 5.4:1 for any text on
//          any background, and no white, green or blue light to spoil the crew's night vision.
//   sun    the highest contrast: pure white text on black, coloured texts lightened and coloured
//          backgrounds darkened in their own hue, lines light grey: at least 5.5:1 everywhere.
// Disabled texts are dimmed in every theme (they need not be read).
//
// Pure colour work; any thread.

#include <QColor>
#include <QPalette>

#include "core/display_settings.h"
#include "ui/style_sheet_colours.h"

namespace skv::ui {

QColor themed_colour(const QColor& day, ColourRole role, DisplayTheme theme, bool disabled = false);

// The Qt palette of the theme, for what no sheet styles (tool tips, message boxes' buttons).
QPalette theme_qpalette(DisplayTheme theme);

}  // namespace skv::ui
