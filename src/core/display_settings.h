#pragma once
// How the program shows things, whatever it shows: the look (day, night, sun), touch-sized
// controls and the form of positions. Kept in config.json under `ui` (`ui.theme`, `ui.touch`,
// `ui.position_format`), every key optional. No Qt; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_file.h"
#include "core/position_text.h"

namespace skv {

// day: the program's first look, light text on dark grey, charts on white. night: red on black,
// nothing brighter than it needs to be, for a dark cabin. sun: the highest contrast, for a screen
// in direct sunlight.
enum class DisplayTheme { Day, Night, Sun };

struct DisplaySettings {
  DisplayTheme theme = DisplayTheme::Day;
  bool touch = false;
  PositionFormat position_format = PositionFormat::Decimal;
  bool operator==(const DisplaySettings&) const = default;
};

// "day", "night", "sun"; nothing for anything else.
std::optional<DisplayTheme> parse_display_theme(std::string_view text);
std::string_view display_theme_name(DisplayTheme theme);

// The settings of a parsed configuration. A key that is absent keeps its default; a value that
// cannot be used keeps it too and is described in `problems` (when given), so that a typing
// mistake in the file is reported instead of silently ignored.
DisplaySettings parse_display_settings(const Json& config, std::vector<std::string>* problems = nullptr);

// Writes one setting into a configuration: ui.theme, ui.touch or ui.position_format, making `ui`
// an object when it is missing or is not one. The other keys are left as they are.
void store_display_theme(Json& config, DisplayTheme theme);
void store_touch(Json& config, bool touch);
void store_position_format(Json& config, PositionFormat format);

}  // namespace skv
