/*
 * Converts the `ui` settings between JSON and DisplaySettings. The parse function reads each key
 * on its own and falls back to the default on a bad value. Each store function writes one key
 * through ui_object, which first makes the path to `ui` consist of objects.
 */
#include "core/display_settings.h"

namespace skv {

std::optional<DisplayTheme> parse_display_theme(std::string_view text) {
  // Matching is exact and case-sensitive, so "Day" gives nothing.
  if (text == "day") return DisplayTheme::Day;
  if (text == "night") return DisplayTheme::Night;
  if (text == "sun") return DisplayTheme::Sun;
  return std::nullopt;
}

std::string_view display_theme_name(DisplayTheme theme) {
  switch (theme) {
    case DisplayTheme::Day: return "day";
    case DisplayTheme::Night: return "night";
    case DisplayTheme::Sun: return "sun";
  }
  // Reached only for a value outside the enum, such as one cast from an int.
  return "day";
}

DisplaySettings parse_display_settings(const Json& config, std::vector<std::string>* problems) {
  DisplaySettings s;
  const auto report = [&](const std::string& text) {
    if (problems) problems->push_back(text);
  };
  // A config or `ui` that is not an object gives all defaults, and no problem is reported.
  if (!config.is_object()) return s;
  const auto ui = config.find("ui");
  if (ui == config.end() || !ui->is_object()) return s;
  if (const auto it = ui->find("theme"); it != ui->end()) {
    const auto theme = it->is_string() ? parse_display_theme(it->get<std::string>()) : std::nullopt;
    if (theme) s.theme = *theme;
    else report("ui.theme must be \"day\", \"night\" or \"sun\", not " + it->dump() + "; using \"day\"");
  }
  if (const auto it = ui->find("touch"); it != ui->end()) {
    if (it->is_boolean()) s.touch = it->get<bool>();
    else report("ui.touch must be true or false, not " + it->dump() + "; using false");
  }
  if (const auto it = ui->find("position_format"); it != ui->end()) {
    const auto format = it->is_string() ? parse_position_format(it->get<std::string>()) : std::nullopt;
    if (format) s.position_format = *format;
    else report("ui.position_format must be \"decimal\", \"dm\" or \"decimal5\", not " + it->dump() + "; using \"decimal\"");
  }
  return s;
}

namespace {

// Replaces a config that is not an object (an array, for example) with an empty object and drops
// what it held, so that the key can be written.
Json& ui_object(Json& config) {
  if (!config.is_object()) config = Json::object();
  Json& ui = config["ui"];
  if (!ui.is_object()) ui = Json::object();
  return ui;
}

}  // namespace

void store_display_theme(Json& config, DisplayTheme theme) {
  ui_object(config)["theme"] = std::string(display_theme_name(theme));
}

void store_touch(Json& config, bool touch) { ui_object(config)["touch"] = touch; }

void store_position_format(Json& config, PositionFormat format) {
  ui_object(config)["position_format"] = std::string(position_format_name(format));
}

}  // namespace skv
