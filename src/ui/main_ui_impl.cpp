/*
 * Builds and runs the main window. It picks a pack profile, creates the shared services and
 * applies the stored look. It then builds the menus, the corner switches and the tabs the profile
 * allows, and wires the tabs' events to the status line and to each other. All tabs take their
 * services from services_; set_config can replace that set when the data folder changes, then
 * hands the new one to every tab. The window's own settings travel under ui_config through
 * get_config, set_config, save_config and load_config.
 */
#include "ui/main_ui_impl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "acquisition/default_sources.h"
#include "core/logging_setup.h"
#include "polar/polar_manager_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "storage/storage_router_impl.h"
#include "deck/deck_settings.h"
#include "ui/deck_display.h"
#include "ui/message_box.h"
#include "ui/toggle_button.h"
#include "ui/tabs/ais_manager_ui_impl.h"
#include "ui/tabs/ballast_manager_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/tabs/navigation_ui_impl.h"
#include "ui/tabs/parameters_ui_impl.h"
#include "ui/tabs/polar_manager_ui_impl.h"
#include "ui/tabs/race_analysis_ui_impl.h"
#include "ui/tabs/race_cleanup_ui_impl.h"
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/tabs/traffic_ui_impl.h"
#include "ui/display_settings_store.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// Narrow tab padding: the ten titles, the shown one in bold and Traffic's count of alerting
// vessels, fit beside the corner switches at 1280 px.
constexpr const char* kTabWidgetStyle =
    "QTabWidget::pane { border: 1px solid #3d3d3d; background: #1a1a1a; border-radius: 8px; }"
    "QTabBar::tab { background: #2a2a2a; color: #e0e0e0; padding: 10px 5px; margin-right: 1px;"
    " border-top-left-radius: 6px; border-top-right-radius: 6px; font-weight: 500; }"
    "QTabBar::tab:selected { background: #3a3a3a; color: #00e5ff; font-weight: bold; }"
    "QTabBar::tab:hover:!selected { background: #333333; color: #ff9100; }";

// One page's title and whether that page appears in pack1, pack2 and pack3.
struct PageInfo {
  const char* title;
  bool pack1, pack2, pack3;
};
// Tab order of the window; "Manage Races" is always last, "Race Analysis" just before it.
constexpr PageInfo kPages[] = {
    {"Navigation", false, true, true},       {"Polar Manager", true, true, true}, {"Sail Manager", true, true, true},
    {"Ballast Manager", false, false, true}, {"AIS Manager", false, true, true},  {"Traffic", false, true, true},
    {"Connection", true, true, true},        {"Parameters", true, true, true},    {"Race Analysis", true, true, true},
    {"Manage Races", true, true, true},
};

}  // namespace

// Case is ignored and any unknown name becomes pack3. "PACK2" gives "pack2", while "pack4" and ""
// give "pack3".
std::string normalise_pack_profile(const std::string& name) {
  std::string p = name;
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (p == "pack1" || p == "pack2" || p == "pack3") return p;
  return "pack3";
}

std::vector<std::string> page_titles_for_profile(const std::string& profile) {
  const std::string p = normalise_pack_profile(profile);
  std::vector<std::string> titles;
  for (const auto& page : kPages) {
    // pack1 keeps six pages: Polar Manager, Sail Manager, Connection, Parameters, Race Analysis
    // and Manage Races. pack2 adds Navigation, AIS Manager and Traffic for nine pages; pack3 adds
    // Ballast Manager for all ten.
    const bool present = p == "pack1" ? page.pack1 : p == "pack2" ? page.pack2 : page.pack3;
    if (present) titles.emplace_back(page.title);
  }
  return titles;
}

MainUIImpl::MainUIImpl(const std::string& config_file_path, const std::optional<std::string>& pack)
    : config_file_path_(config_file_path), logger_(get_logger("ui.implementations.main_ui_impl")) {
  std::string profile;
  // A non-empty explicit pack wins, then a non-empty SKV_PACK, then pack3. Normalisation
  // afterwards also turns an unknown name from either source into pack3.
  if (pack && !pack->empty()) {
    profile = *pack;
  } else if (const char* env = std::getenv("SKV_PACK"); env && *env) {
    profile = env;
  } else {
    profile = "pack3";
  }
  pack_profile_ = normalise_pack_profile(profile);

  services_ = std::make_shared<AppServices>(config_file_path_, AppServices::Options{AppServices::SailServices::Always, true, live_});
  // The folder is copied here so that get_config can report it and set_config can compare against
  // it. set_config refreshes the copy whenever it replaces services_.
  data_dir_ = services_->data_dir();
  // The look first: every widget is then built in it.
  theme::apply(stored_display_settings(&services_->path_manager()));

  main_window_ = new QMainWindow();
  // Closing only hides the window. The destructor deletes it, after the tabs, rather than Qt
  // deleting it on close.
  main_window_->setAttribute(Qt::WA_DeleteOnClose, false);
  main_window_->setWindowTitle("Skelvane");
  theme::style(main_window_, "background-color: black; color: white;");
  main_window_->setMinimumSize(800, 600);
  auto* central = new QWidget(main_window_);
  auto* layout = new QVBoxLayout(central);
  main_window_->setCentralWidget(central);

  tab_widget_ = new QTabWidget(central);
  theme::style(tab_widget_, kTabWidgetStyle);
  status_bar_ = main_window_->statusBar();

  setup_ui();
  layout->addWidget(tab_widget_);
  // Runs after setup_ui because set_config forwards each tab's part of ui_config to tabs that must
  // already exist.
  load_config();
  theme::adopt(main_window_);  // pages that set their sheets directly, when the look is not day
}

MainUIImpl::~MainUIImpl() {
  deck_display_.reset();  // it reads the Navigation tab
  // Tabs first, in reverse creation order (the Connection tab stops its listeners before the
  // AIS Manager tab it calls goes), then the window that holds their pages.
  race_cleanup_ui_.reset();
  race_analysis_ui_.reset();
  parameters_ui_.reset();
  ballast_manager_ui_.reset();
  navigation_ui_.reset();
  connection_ui_.reset();
  traffic_ui_.reset();
  ais_manager_ui_.reset();
  sail_manager_ui_.reset();
  polar_manager_ui_.reset();
  // Deleting the window also deletes the tab widget, the corner widget and any page widgets it
  // still parents.
  delete main_window_.data();
}

// The order is menus, then the corner switches, then the tabs. The tab setup ends by wiring events
// and starting the deck display.
void MainUIImpl::setup_ui() {
  create_menus();
  build_data_saving_corner();
  setup_tab_widget();
  status_bar_->showMessage("Ready");
}

// The corner holds a status dot and text, the data-saving button and the night switch. Its first
// state comes from the storage router's global saving flag. Afterwards,
// update_data_saving_indicator keeps the three saving parts in step, and update_corner_look keeps
// the night switch and the button heights in step with the theme.
void MainUIImpl::build_data_saving_corner() {
  auto* corner = new QWidget(tab_widget_);
  auto* row = new QHBoxLayout(corner);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(8);
  saving_dot_ = new QLabel(corner);
  saving_dot_->setFixedSize(14, 14);
  saving_dot_->setToolTip("Data saving status");
  saving_text_ = new QLabel(corner);
  theme::style(saving_text_, "font-size: 12px; color: #e0e0e0;");
  saving_text_->setToolTip("Data saving status");
  saving_button_ = new QPushButton(corner);
  saving_button_->setCheckable(true);
  saving_button_->setCursor(Qt::PointingHandCursor);
  saving_button_->setFixedHeight(30);
  set_checked_quietly(saving_button_, StorageRouterImpl::is_data_saving_enabled());
  night_button_ = new QPushButton("Night", corner);
  night_button_->setObjectName("night_switch");
  night_button_->setCheckable(true);
  night_button_->setCursor(Qt::PointingHandCursor);
  night_button_->setToolTip("Red on black, for a dark cabin");
  row->addWidget(saving_dot_);
  row->addWidget(saving_text_);
  row->addSpacing(6);
  row->addWidget(saving_button_);
  row->addWidget(night_button_);
  tab_widget_->setCornerWidget(corner, Qt::TopRightCorner);
  on_user_toggled(night_button_, this, [this](bool on) { toggle_night(on); });
  // Registered before the first explicit call. Any later theme change, whether from this switch or
  // from the Parameters tab, then re-runs the same update.
  theme::on_change(this, [this] { update_corner_look(); });
  update_corner_look();
  // Toggled, not clicked: keyboard and assistive technology ("Toggle") flip the switch too.
  on_user_toggled(saving_button_, this, [this](bool) { toggle_data_saving(); });
  update_data_saving_indicator(StorageRouterImpl::is_data_saving_enabled());
}

// Green (#4CAF50 when enabled) or red (#F44336 when disabled) colours both the dot and the text,
// and the button gets darker shades of the same pair. This runs after this window's toggle and
// also on the Navigation tab's DataSavingToggled event. The checked state is therefore set here as
// well, to match whichever control changed the flag.
void MainUIImpl::update_data_saving_indicator(bool enabled) {
  const char* color = enabled ? "#4CAF50" : "#F44336";
  const char* tip = enabled ? "Data saving: ENABLED" : "Data saving: DISABLED";
  theme::style(saving_dot_,
      QString("background-color: %1; border: 1px solid #e0e0e0; border-radius: 7px;").arg(color));
  saving_dot_->setToolTip(tip);
  saving_text_->setText(enabled ? "Recording" : "Not Recording");
  theme::style(saving_text_, QString("color: %1; font-size: 12px; font-weight: bold;").arg(color));
  saving_text_->setToolTip(tip);
  saving_button_->setText(enabled ? "Save Data: ON" : "Save Data: OFF");
  saving_button_->setToolTip(enabled ? "Click to stop saving incoming data" : "Click to start saving incoming data");
  set_checked_quietly(saving_button_, enabled);
  theme::style(saving_button_,
      QString("QPushButton { background-color: %1; color: white; font-weight: bold; border: none;"
              " border-radius: 4px; padding: -6px 8px 0px 8px; }"
              "QPushButton:hover { background-color: %2; }")
          .arg(enabled ? "#2e7d32" : "#b71c1c", enabled ? "#388e3c" : "#c62828"));
}

void MainUIImpl::toggle_night(bool on) {
  // Only the theme changes. Touch and position format are carried over from the current settings,
  // so change_display_settings writes just the theme key.
  DisplaySettings next = theme::settings();
  // Off again: back to the daylight theme the crew had chosen (day or sun).
  next.theme = on ? DisplayTheme::Night : daylight_theme_;
  // The result is not used: a failed save has already shown its box, and the night look stays for
  // the session.
  change_display_settings(next, &services_->path_manager(), main_window_);
}

void MainUIImpl::update_corner_look() {
  // Remembers the last theme that is not night. With Sun shown, switching Night on and then off
  // again returns to Sun. The switch's checked state follows the theme even when the theme is
  // changed elsewhere.
  if (theme::current() != DisplayTheme::Night) daylight_theme_ = theme::current();
  set_checked_quietly(night_button_, theme::current() == DisplayTheme::Night);
  theme::style(night_button_, "QPushButton { background-color: #2a2a2a; color: #e0e0e0; font-weight: bold;"
                              " border: 1px solid #757575; border-radius: 4px; padding: -6px 10px 0px 10px; }"
                              "QPushButton:checked { background-color: #3a3a3a; color: #ff5040; }"
                              "QPushButton:hover { border: 1px solid #00e5ff; }");
  // A finger-sized switch when touch is on; otherwise the corner keeps to the tab bar's height.
  const int height = theme::touch() ? theme::kTouchTarget : 30;
  saving_button_->setFixedHeight(height);
  night_button_->setFixedHeight(height);
}

void MainUIImpl::toggle_data_saving() {
  try {
    // Flips the storage router's global flag. The indicator and the two-second status message
    // follow only when the flip did not throw; after a failure, the corner keeps the old state
    // beside the critical box.
    const bool enabled = !StorageRouterImpl::is_data_saving_enabled();
    StorageRouterImpl::set_data_saving_enabled(enabled);
    update_data_saving_indicator(enabled);
    status_bar_->showMessage(QString("Data saving ") + (enabled ? "ENABLED" : "DISABLED"), 2000);
  } catch (const std::exception& e) {
    show_critical(main_window_, "Error", QString("Failed to toggle data saving: ") + QString::fromUtf8(e.what()));
  }
}

void MainUIImpl::create_menus() {
  QMenuBar* bar = main_window_->menuBar();
  QMenu* file = bar->addMenu("File");
  QAction* exit_action = file->addAction("Exit");
  // Exit goes through close(), which closes the window without deleting it.
  connect(exit_action, &QAction::triggered, this, [this] { close(); });
  QMenu* help = bar->addMenu("Help");
  QAction* about = help->addAction("About");
  connect(about, &QAction::triggered, this, [this] { show_about(); });
}

void MainUIImpl::show_about() {
  show_box(main_window_, BoxKind::About, "About Skelvane",
           "Skelvane\n\nA performance analysis tool for sailing.\n\nVersion: 1.0.0");
}

void MainUIImpl::setup_tab_widget() {
  // AIS Manager, Traffic and Navigation exist only in pack2 and pack3, and Ballast Manager only in
  // pack3; the other tab pointers are always set. In pack1 the Connection tab is given a null AIS
  // Manager.
  const bool with_ais = pack_profile_ == "pack2" || pack_profile_ == "pack3";
  const ServiceSet& services = services_->services();
  // 1. The tabs, in creation order; each takes its services from the one set.
  polar_manager_ui_ = std::make_unique<PolarManagerUIImpl>(tab_widget_, data_dir_, services.polar_manager);
  sail_manager_ui_ = std::make_unique<SailManagerUIImpl>(tab_widget_, services);
  if (with_ais) ais_manager_ui_ = std::make_unique<AISManagerUIImpl>(tab_widget_, services);
  if (with_ais) traffic_ui_ = std::make_unique<TrafficUIImpl>(tab_widget_, services);
  connection_ui_ = std::make_unique<ConnectionUIImpl>(tab_widget_, services, ais_manager_ui_.get());
  if (with_ais) navigation_ui_ = std::make_unique<NavigationUIImpl>(tab_widget_, services, ais_manager_ui_.get());
  if (pack_profile_ == "pack3") ballast_manager_ui_ = std::make_unique<BallastManagerUIImpl>(tab_widget_, services);
  parameters_ui_ = std::make_unique<ParametersUIImpl>(tab_widget_, services);
  race_analysis_ui_ = std::make_unique<RaceAnalysisUIImpl>(tab_widget_, services);
  // Pack1 hides the Parameters tab's real-time layout and traffic alert settings. If this throws,
  // those settings stay as they are.
  try {
    parameters_ui_->set_realtime_layout_visible(with_ais);
    parameters_ui_->set_traffic_alerts_visible(with_ais);
  } catch (const std::exception&) {
  }

  // 2. The pages, in the window's order.
  const std::vector<std::pair<const char*, BaseUIComponentInterface*>> pages = {
      {"Navigation", navigation_ui_.get()},        {"Polar Manager", polar_manager_ui_.get()},
      {"Sail Manager", sail_manager_ui_.get()},    {"Ballast Manager", ballast_manager_ui_.get()},
      {"AIS Manager", ais_manager_ui_.get()},      {"Traffic", traffic_ui_.get()},
      {"Connection", connection_ui_.get()},        {"Parameters", parameters_ui_.get()},
      {"Race Analysis", race_analysis_ui_.get()},
  };
  // Walks the profile's titles, so pages are added in kPages order. A title whose tab was not
  // created adds nothing, and neither does Manage Races, which is not in this list.
  for (const std::string& title : page_titles_for_profile(pack_profile_)) {
    // Each title occurs once in kPages and once in this list, so no page is added twice.
    for (const auto& [name, tab] : pages) {
      // The page's own title is kept beside the one shown, which may carry a count.
      if (title == name && tab) tab_widget_->tabBar()->setTabData(tab_widget_->addTab(tab->get_widget(), name), name);
    }
  }

  // 3. Manage Races, last; it refuses to delete the race being recorded.
  race_cleanup_ui_ = std::make_unique<RaceCleanupUIImpl>(tab_widget_, services);
  // Returns empty while disconnected; otherwise it returns the connection session's race id, which
  // Manage Races then refuses to delete.
  race_cleanup_ui_->set_active_race([this]() -> std::string {
    if (!connection_ui_ || !connection_ui_->is_connected()) return {};
    return connection_ui_->session()->race_id();
  });
  // Kept for on_tab_changed, which refreshes the race list when this page is shown.
  delete_race_tab_index_ = tab_widget_->addTab(race_cleanup_ui_->get_widget(), "Manage Races");
  // 4.
  connect(tab_widget_, &QTabWidget::currentChanged, this, [this](int index) { on_tab_changed(index); });

  // 5. The Connection tab's servers from the configuration.
  try {
    // A UDP default without a host listens on every interface, and says so.
    const auto shown = [](std::string text) { return text.rfind(':', 0) == 0 ? "255.255.255.255" + text : text; };
    Json servers = Json::object();
    servers["server"] = shown(default_source_text(services_->path_manager()));
    servers["server_ais"] = shown(default_source_text_ais(services_->path_manager()));
    // If reading the defaults or setting them throws, the Connection tab keeps its built-in
    // servers.
    connection_ui_->set_config(servers);
  } catch (const std::exception&) {
    // The fields keep their built-in defaults.
  }
  // 6.
  connect_component_signals();
  // Created after the events are wired. It is given the Navigation tab, which is null in pack1;
  // apply_deck_display then starts or stops it according to the configuration.
  deck_display_ = std::make_unique<DeckDisplay>(navigation_ui_.get(), live_);
  apply_deck_display();
}

// Subscribes the window to its tabs' events. Connection, Sail Manager, Polar Manager and
// Parameters always exist; the Traffic and Navigation handlers are added only when those tabs
// exist.
void MainUIImpl::connect_component_signals() {
  subscribe<events::ManeuverEnded>(*sail_manager_ui_,
                                   [this](const events::ManeuverEnded& e) { on_maneuver_ended(e.value); });
  subscribe<events::ConnectionEstablished>(*connection_ui_, [this](const events::ConnectionEstablished& e) {
    status_bar_->showMessage(QString::fromStdString("Connected to " + e.protocol + " server at " + e.host + ":" +
                                                    std::to_string(e.port)));
  });
  subscribe<events::ConnectionClosed>(*connection_ui_,
                                      [this](const events::ConnectionClosed&) { status_bar_->showMessage("Connection closed"); });
  subscribe<events::DataReceived>(*connection_ui_, [this](const events::DataReceived& e) { on_data_received(e); });
  subscribe<events::FiltersChanged>(*polar_manager_ui_,
                                    [this](const events::FiltersChanged& e) { on_polar_filters_changed(e.value); });
  try {
    // Each saved default reaches the Connection tab as a one-key object, so the other server field
    // stays as it was.
    subscribe<events::DefaultServerSaved>(*parameters_ui_, [this](const events::DefaultServerSaved& e) {
      connection_ui_->set_config(Json{{"server", e.value}});
    });
    subscribe<events::DefaultServerAisSaved>(*parameters_ui_, [this](const events::DefaultServerAisSaved& e) {
      connection_ui_->set_config(Json{{"server_ais", e.value}});
    });
    // The payload is ignored because apply_deck_display re-reads the saved settings from the
    // configuration.
    subscribe<events::DeckDisplaySaved>(*parameters_ui_, [this](const events::DeckDisplaySaved&) {
      if (deck_display_) apply_deck_display();
    });
  } catch (const std::exception&) {
    // The Connection tab keeps its servers until the next start.
  }
  if (traffic_ui_) {
    subscribe<events::TrafficAlert>(*traffic_ui_, [this](const events::TrafficAlert& e) {
      status_bar_->showMessage(QString::fromStdString(e.value));
    });
    subscribe<events::TrafficTitleChanged>(*traffic_ui_, [this](const events::TrafficTitleChanged& e) {
      // Only the shown text changes, and it may carry the alert count. The tab data set in
      // setup_tab_widget keeps the plain title for switch_to_tab.
      tab_widget_->setTabText(tab_widget_->indexOf(traffic_ui_->get_widget()), QString::fromStdString(e.value));
    });
  }
  if (navigation_ui_) {
    subscribe<events::DataSavingToggled>(
        *navigation_ui_, [this](const events::DataSavingToggled& e) { update_data_saving_indicator(e.value); });
    // Navigation starts from the Polar Manager's current filters, because on_polar_filters_changed
    // only passes on later changes. The map is drawn once here when the AIS Manager exists.
    navigation_ui_->update_from_polar_manager_filters(polar_manager_ui_->get_config());
    if (ais_manager_ui_) navigation_ui_->update_map();
  }
}

void MainUIImpl::on_maneuver_ended(const std::vector<std::string>& active_sail_ids) {
  // The new sails may name a configuration the polar lists differently. The refresh announces
  // its filters on the status line; the maneuver's line comes last so the crew sees it.
  if (polar_manager_ui_) polar_manager_ui_->update_ui();
  // With three ids the line reads "Maneuver ended with 3 active sails"; an empty list gives 0.
  status_bar_->showMessage(QString("Maneuver ended with %1 active sails").arg(active_sail_ids.size()));
}

void MainUIImpl::on_polar_filters_changed(const Json& config) {
  if (navigation_ui_) navigation_ui_->update_from_polar_manager_filters(config);
  // A missing or non-array key counts as 0. {"sail_configurations": ["J1", "Spi"]} reports 2 sail
  // configs and 0 TWS filters.
  const auto count = [&](const char* key) -> std::size_t {
    const auto it = config.find(key);
    return it != config.end() && it->is_array() ? it->size() : 0;
  };
  status_bar_->showMessage(QString("Polar filters updated: %1 sail configs, %2 TWS filters")
                               .arg(count("sail_configurations"))
                               .arg(count("tws_filters")));
}

// Only undecoded texts advance the counter: the 1st, 101st, 201st and so on show the message.
// Decoded records leave the counter as it is.
void MainUIImpl::on_data_received(const events::DataReceived& e) {
  // Decoded records reach the Navigation tab through the live channel it subscribes to; the
  // event only tells the status line that texts arrive that nothing decodes: one in a hundred
  // over the stream, whatever the texts are (a hash of the text would show a given sentence
  // always or never).
  if (std::holds_alternative<std::string>(e.data) && undecoded_texts_++ % 100 == 0)
    status_bar_->showMessage("Receiving data...");
}

// Acts only when Manage Races becomes current, recognised by its remembered index or by its
// widget; other tabs change nothing. A failed refresh is logged at debug level, and the old list
// stays.
void MainUIImpl::on_tab_changed(int index) {
  if (!race_cleanup_ui_) return;
  if (index != delete_race_tab_index_ && tab_widget_->widget(index) != race_cleanup_ui_->get_widget()) return;
  try {
    race_cleanup_ui_->refresh_race_list();
  } catch (const std::exception& e) {
    logger_->debug("Failed to refresh race list on tab change: {}", e.what());
  }
}

// Returns the texts as shown, so Traffic's title may include its count; the tab data is not read
// here.
std::vector<std::string> MainUIImpl::page_titles() const {
  std::vector<std::string> titles;
  for (int i = 0; i < tab_widget_->count(); ++i) titles.push_back(tab_widget_->tabText(i).toStdString());
  return titles;
}

void MainUIImpl::show() {
  main_window_->adjustSize();
  QScreen* screen = main_window_->screen() ? main_window_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // The tabs' content wants more than the window's own hint: open as large as the content
    // asks, up to the screen, so nothing starts clipped on a tablet.
    const QRect available = screen->availableGeometry();
    // The hint is raised to at least 1280x860 and then capped by the screen's free area. A
    // 1100x700 hint on a 1920x1040 area gives 1280x860; on a 1024x740 area it gives 1024x740. With
    // no screen at all, the window keeps its adjusted size and is not centred.
    const QSize wanted = main_window_->sizeHint().expandedTo(QSize(1280, 860)).boundedTo(available.size());
    main_window_->resize(wanted);
    QRect frame = main_window_->frameGeometry();
    // Centres the frame, title bar included, rather than the client area, within the available
    // area.
    frame.moveCenter(available.center());
    main_window_->move(frame.topLeft());
  }
  main_window_->show();
}

void MainUIImpl::close() { main_window_->close(); }

void MainUIImpl::switch_to_tab(const std::string& tab_name) {
  const QString wanted = QString::fromStdString(tab_name);
  for (int i = 0; i < tab_widget_->count(); ++i) {
    // Matches either the shown text or the stored plain title, so "Traffic" still finds the
    // Traffic tab while its text carries a count. The first match wins; an unknown name only shows
    // a warning.
    if (tab_widget_->tabText(i) == wanted || tab_widget_->tabBar()->tabData(i).toString() == wanted) {
      tab_widget_->setCurrentIndex(i);
      return;
    }
  }
  show_warning(main_window_, "Tab Not Found", QString("Tab '%1' not found.").arg(wanted));
}

Json MainUIImpl::get_config() const {
  // Every listed key is present, as an empty object when its tab is absent. boat_data_ui is always
  // empty, and Traffic, Navigation, Ballast Manager and the two race tabs are not included.
  Json cfg = Json::object();
  cfg["data_dir"] = data_dir_;
  for (const char* key : {"polar_manager_ui", "sail_manager_ui", "ais_manager_ui", "boat_data_ui", "connection_ui",
                          "parameters_ui"}) {
    cfg[key] = Json::object();
  }
  if (polar_manager_ui_) cfg["polar_manager_ui"] = polar_manager_ui_->get_config();
  if (sail_manager_ui_) cfg["sail_manager_ui"] = sail_manager_ui_->get_config();
  if (ais_manager_ui_) cfg["ais_manager_ui"] = ais_manager_ui_->get_config();
  if (connection_ui_) cfg["connection_ui"] = connection_ui_->get_config();
  if (parameters_ui_) cfg["parameters_ui"] = parameters_ui_->get_config();
  return cfg;
}

void MainUIImpl::set_config(const Json& config) {
  // Anything but an object is ignored, including its tab sections.
  if (!config.is_object()) return;
  if (auto it = config.find("data_dir"); it != config.end()) {
    // A value that is not a string is used as its JSON text: 42 becomes "42".
    const std::string wanted = it->is_string() ? it->get<std::string>() : it->dump();
    if (wanted != data_dir_) {
      try {
        // The new folder is written to paths.data first, and the fresh AppServices is built from
        // the same configuration file after that write. The replaced set is moved to retired_
        // rather than destroyed; then every tab and the deck display switch to the new set. If any
        // step throws, a warning box appears.
        services_->path_manager().update_and_save([&](Json& j) {
          if (!j.contains("paths") || !j["paths"].is_object()) j["paths"] = Json::object();
          j["paths"]["data"] = wanted;
        });
        auto fresh = std::make_shared<AppServices>(
            config_file_path_, AppServices::Options{AppServices::SailServices::Always, true, live_});
        retired_.push_back(std::move(services_));
        services_ = std::move(fresh);
        data_dir_ = services_->data_dir();
        apply_services();
        if (deck_display_) apply_deck_display();
      } catch (const std::exception& e) {
        show_warning(main_window_, "Configuration Update Error",
                     QString("Failed to update configuration: ") + QString::fromUtf8(e.what()));
      }
    }
  }
  // Each tab's part is forwarded only when its key exists and the tab was created for this pack.
  if (auto it = config.find("polar_manager_ui"); it != config.end() && polar_manager_ui_)
    polar_manager_ui_->set_config(*it);
  if (auto it = config.find("sail_manager_ui"); it != config.end() && sail_manager_ui_) sail_manager_ui_->set_config(*it);
  if (auto it = config.find("ais_manager_ui"); it != config.end() && ais_manager_ui_) ais_manager_ui_->set_config(*it);
  if (auto it = config.find("connection_ui"); it != config.end() && connection_ui_) connection_ui_->set_config(*it);
  if (auto it = config.find("parameters_ui"); it != config.end() && parameters_ui_) parameters_ui_->set_config(*it);
}

void MainUIImpl::apply_deck_display() {
  // A settings problem is logged and shown, but the call still goes on to serve() with the web
  // value. A failing serve() reports last_error and returns. When serving, every URL is listed,
  // joined by ", ". When serve() succeeds without serving, nothing is shown.
  const deck::DeckSettings settings = deck::read_deck_settings(services_->path_manager().config());
  if (!settings.problem.empty()) {
    logger_->warn("Deck display off: {}", settings.problem);
    status_bar_->showMessage(QString::fromStdString("Deck display off: " + settings.problem));
  }
  if (!deck_display_->serve(settings.web)) {
    logger_->error("Deck display: {}", deck_display_->last_error());
    status_bar_->showMessage(QString::fromStdString("Deck display: " + deck_display_->last_error()));
    return;
  }
  if (deck_display_->serving()) {
    std::string urls;
    for (const std::string& u : deck_display_->urls()) urls += (urls.empty() ? "" : ", ") + u;
    logger_->info("Deck display on {}", urls);
    status_bar_->showMessage(QString::fromStdString("Deck display on " + urls));
  }
}

void MainUIImpl::apply_services() {
  // Uses tabs(), which lists the tabs in creation order and skips those absent in this pack.
  const ServiceSet& services = services_->services();
  // Every tab, in creation order: none is left reading or writing the old folder.
  for (BaseUIComponent* tab : tabs()) tab->set_services(services);
}

std::vector<BaseUIComponent*> MainUIImpl::tabs() const {
  std::vector<BaseUIComponent*> all;
  // Null pointers for tabs the pack did not create are skipped, so callers only see tabs that
  // exist.
  for (BaseUIComponent* tab : std::initializer_list<BaseUIComponent*>{
           polar_manager_ui_.get(), sail_manager_ui_.get(), ais_manager_ui_.get(), traffic_ui_.get(),
           connection_ui_.get(), navigation_ui_.get(), ballast_manager_ui_.get(), parameters_ui_.get(),
           race_analysis_ui_.get(), race_cleanup_ui_.get()}) {
    if (tab) all.push_back(tab);
  }
  return all;
}

void MainUIImpl::save_config() {
  // The callback sets only ui_config, replacing it whole with get_config's result. A failure shows
  // a warning box, and nothing else changes.
  try {
    const Json cfg = get_config();
    services_->path_manager().update_and_save([&](Json& j) { j["ui_config"] = cfg; });
  } catch (const std::exception& e) {
    show_warning(main_window_, "Configuration Save Error",
                 QString("Failed to save configuration: ") + QString::fromUtf8(e.what()));
  }
}

void MainUIImpl::load_config() {
  std::error_code ec;
  // A missing file is skipped silently, as is a file whose existence cannot be checked (ec is set
  // and exists returns false). Only a file that exists but fails to read shows a box.
  if (!std::filesystem::exists(config_file_path_, ec)) return;
  Json file;
  try {
    file = read_json_file(config_file_path_);
  } catch (const std::exception& e) {
    show_warning(main_window_, "Configuration Load Error",
                 QString("Failed to load configuration: ") + QString::fromUtf8(e.what()));
    return;
  }
  // ui_config is applied only from a file whose content is an object containing it. set_config
  // then ignores ui_config unless it is an object too.
  if (file.is_object() && file.contains("ui_config")) set_config(file["ui_config"]);
}

}  // namespace skv::ui
