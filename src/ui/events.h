#pragma once
// The tabs' events with their names and payloads in one place. Each event is a struct with its
// name (kName), its fields, and its conversion to and from the generic arguments of the tab
// contract, so raising or handling an event with the wrong payload fails to compile:
//
//   raise(*this, events::SailAdded{id});                       // in a tab
//   subscribe<events::ManeuverEnded>(tab, [](const events::ManeuverEnded& e) { ... });
//
// GUI thread only, like the tabs.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/callback_table.h"
#include "ui/base_ui_component_interface.h"

namespace skv::ui {

namespace events {

// Reads argument i as T; a missing or differently typed argument is a wiring fault.
template <typename T>
const T& arg_as(const EventArgs& args, std::size_t i, const char* event) {
  if (i >= args.size()) throw std::invalid_argument(std::string(event) + ": missing argument");
  if (const T* v = std::get_if<T>(&args[i])) return *v;
  throw std::invalid_argument(std::string(event) + ": argument of the wrong type");
}

// An event without payload.
template <const char* const& Name>
struct NoPayload {
  static constexpr const char* const& kName = Name;
  EventArgs to_args() const { return {}; }
  static NoPayload from_args(const EventArgs&) { return {}; }
};

// An event with one payload of type T.
template <const char* const& Name, typename T>
struct One {
  static constexpr const char* const& kName = Name;
  T value{};
  EventArgs to_args() const { return {EventArg(value)}; }
  static One from_args(const EventArgs& a) { return One{arg_as<T>(a, 0, Name)}; }
};

namespace names {
inline constexpr const char* connection_established = "connection_established";
inline constexpr const char* connection_closed = "connection_closed";
inline constexpr const char* data_received = "data_received";
inline constexpr const char* sail_added = "sail_added";
inline constexpr const char* sail_edited = "sail_edited";
inline constexpr const char* sail_removed = "sail_removed";
inline constexpr const char* maneuver_started = "maneuver_started";
inline constexpr const char* maneuver_ended = "maneuver_ended";
inline constexpr const char* polar_data_created = "polar_data_created";
inline constexpr const char* polar_plot_displayed = "polar_plot_displayed";
inline constexpr const char* polar_data_exported = "polar_data_exported";
inline constexpr const char* filters_changed = "filters_changed";
inline constexpr const char* ais_added = "ais_added";
inline constexpr const char* ais_edited = "ais_edited";
inline constexpr const char* ais_removed = "ais_removed";
inline constexpr const char* ballast_edited = "ballast_edited";
inline constexpr const char* data_saving_toggled = "data_saving_toggled";
inline constexpr const char* mmsi_saved = "mmsi_saved";
inline constexpr const char* nom_bateau_saved = "nom_bateau_saved";
inline constexpr const char* default_server_saved = "default_server_saved";
inline constexpr const char* default_server_ais_saved = "default_server_ais_saved";
inline constexpr const char* deck_display_saved = "deck_display_saved";
}  // namespace names

// Connection tab.
struct ConnectionEstablished {
  static constexpr const char* const& kName = names::connection_established;
  std::string protocol;
  std::string host;
  std::int64_t port = 0;
  EventArgs to_args() const { return {protocol, host, port}; }
  static ConnectionEstablished from_args(const EventArgs& a) {
    return {arg_as<std::string>(a, 0, kName), arg_as<std::string>(a, 1, kName), arg_as<std::int64_t>(a, 2, kName)};
  }
};
using ConnectionClosed = NoPayload<names::connection_closed>;
// A decoded record, or the received text when nothing was decoded.
struct DataReceived {
  static constexpr const char* const& kName = names::data_received;
  std::variant<Record, std::string> data;
  EventArgs to_args() const {
    return {std::holds_alternative<Record>(data) ? EventArg(std::get<Record>(data))
                                                 : EventArg(std::get<std::string>(data))};
  }
  static DataReceived from_args(const EventArgs& a) {
    if (!a.empty()) {
      if (const auto* r = std::get_if<Record>(&a[0])) return {*r};
    }
    return {arg_as<std::string>(a, 0, kName)};
  }
};

// Sail Manager tab: ids of sails.
using SailAdded = One<names::sail_added, std::string>;
using SailEdited = One<names::sail_edited, std::string>;
using SailRemoved = One<names::sail_removed, std::string>;
using ManeuverStarted = NoPayload<names::maneuver_started>;
// The ids chosen to stay active, in list order.
using ManeuverEnded = One<names::maneuver_ended, std::vector<std::string>>;

// Polar Manager tab.
using PolarDataCreated = One<names::polar_data_created, std::string>;   // the success text
using PolarPlotDisplayed = One<names::polar_plot_displayed, Json>;      // the selection used
using PolarDataExported = One<names::polar_data_exported, std::string>; // the file path
using FiltersChanged = One<names::filters_changed, Json>;               // the tab's get_config()

// AIS Manager tab: ids of AIS records.
using AisAdded = One<names::ais_added, std::string>;
using AisEdited = One<names::ais_edited, std::string>;
using AisRemoved = One<names::ais_removed, std::string>;

// Ballast Manager tab: the tank's id.
using BallastEdited = One<names::ballast_edited, std::string>;

// Navigation tab.
using DataSavingToggled = One<names::data_saving_toggled, bool>;

// Parameters tab.
using MmsiSaved = One<names::mmsi_saved, std::int64_t>;
using NomBateauSaved = One<names::nom_bateau_saved, std::string>;
using DefaultServerSaved = One<names::default_server_saved, std::string>;     // "host:port"
using DefaultServerAisSaved = One<names::default_server_ais_saved, std::string>;
// display.web was saved (the address, or "" when the deck display is switched off).
using DeckDisplaySaved = One<names::deck_display_saved, std::string>;

}  // namespace events

// Registers a typed handler for event E on a tab.
template <typename E>
void subscribe(BaseUIComponentInterface& tab, std::function<void(const E&)> handler) {
  tab.register_callback(E::kName, [h = std::move(handler)](const EventArgs& args) { h(E::from_args(args)); });
}

}  // namespace skv::ui
