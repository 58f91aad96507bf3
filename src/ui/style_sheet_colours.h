#pragma once
// Reading the colours out of a Qt style sheet, and writing them back changed, without touching
// anything else in it. The program's sheets are written in the day look's colours; a theme
// rewrites each colour by the role its property gives it (a text, a background, a line), so one
// sheet serves every theme and a page written by day needs nothing more to follow the others.
//
// Understands what the program's sheets hold: "selector { property: value; ... }" rules, or a
// bare list of declarations (a sheet that styles the widget it is set on), colours as #rgb,
// #rrggbb, #aarrggbb, rgb(...), rgba(...) and the colour names CSS and Qt share. Comments are
// kept as they are. Pure text work: any thread.

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace skv::ui {

// What a colour colours, by the property that carries it.
enum class ColourRole {
  Text,        // color, selection-color
  Background,  // background, background-color, alternate-background-color, selection-background-color
  Line,        // border*, gridline-color, outline*
};

struct SheetDeclaration {
  QString property;  // lower case
  QString value;     // as written, trimmed
  std::vector<QColor> colours;  // the colours in the value, in order (transparent ones included)
};

struct SheetRule {
  QString selector;  // trimmed; empty for a bare list of declarations
  std::vector<SheetDeclaration> declarations;
};

// The rules of a sheet, in order.
std::vector<SheetRule> parse_style_sheet(const QString& sheet);

// The role of a property's colours; nothing for properties that carry none of interest (image,
// font, ...).
std::optional<ColourRole> colour_role_of(const QString& property);

// The sheet with every colour of a property that has a role replaced by map(colour, role,
// selector). Colours keep their alpha unless map changes it; they are written as #rrggbb, or
// rgba(r, g, b, a) when not opaque. Everything else is kept character for character.
QString map_style_sheet_colours(
    const QString& sheet, const std::function<QColor(const QColor&, ColourRole, const QString& selector)>& map);

}  // namespace skv::ui
