/*
 * Builds the Parameters tab: a scrolled page of settings groups (boat identity and default
 * NMEA/AIS sources, display settings, the real-time grid editor, the deck display address, traffic
 * alert limits), each filled from the path manager's configuration and written back through it by
 * its own Save button. Every save reads the typed text first, warns and returns false when it is
 * unusable, then runs the write inside store(), which turns a thrown exception into a warning box;
 * the identity, server and deck saves then raise an event. set_services swaps the path manager and
 * traffic tracker and reloads the groups from the new configuration.
 */
#include "ui/tabs/parameters_ui_impl.h"

#include <QGridLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <spdlog/logger.h>
#include <filesystem>

#include "acquisition/default_sources.h"
#include "acquisition/source_address.h"
#include "config/path_manager_interface.h"
#include "deck/deck_address.h"
#include "traffic/traffic_settings.h"
#include "traffic/traffic_tracker.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/display_settings_group.h"

namespace skv::ui {
namespace {

// Lays the group out again from its children's present sizes. A page not shown keeps the sizes
// its nested layouts measured before a change of touch sizes until it is next laid out: measured
// then, a group read as short as before and its scroll area cut its last buttons.
void activate_afresh(QWidget* group) {
  // invalidate drops the cached size hints so that activate measures the children again; activate
  // alone would keep the stale measurement of a layout it does not consider dirty.
  group->layout()->invalidate();
  group->layout()->activate();
}

namespace fs = std::filesystem;

constexpr const char* kLogger = "ui.implementations.parameters_ui_impl";
// Shown in the NMEA field when there is no path manager or reading its default throws, and in the
// AIS field through it when that read fails too.
constexpr const char* kFallbackServer = "255.255.255.255:1024";

// An integer as typed: optional sign and decimal digits, within 64 bits.
std::optional<std::int64_t> parse_integer(const QString& trimmed) {
  const std::string s = trimmed.toStdString();
  // std::from_chars takes no leading '+', so it is skipped here; a '-' is left for from_chars to
  // read.
  std::size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  // A lone "+" (or an empty string) has no digits left and is rejected before parsing.
  if (start == s.size()) return std::nullopt;
  std::int64_t v = 0;
  const char* first = s.data() + start;
  const char* last = s.data() + s.size();
  // from_chars fails on no digits and on values beyond 64 bits; end != last rejects trailing text,
  // so "+12" gives 12 while "12a" or "1 2" give nothing. The caller trims, so edge spaces never
  // reach here.
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

QString combo_style(bool duplicate) {
  // A duplicated cell gets the error border both at rest and when focused; otherwise the normal
  // border, cyan on focus.
  return QString(
             "QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 4px; }"
             "QComboBox:focus { border: 1px solid %4; }"
             "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %5; }")
      .arg(theme::kField, theme::kText, duplicate ? theme::kErrorBorder : theme::kBorder,
           duplicate ? theme::kErrorBorder : theme::kCyan, theme::kFieldHover);
}

// A limit as typed: a finite number, 0 or more; a decimal comma is read as a point.
std::optional<double> parse_limit(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

// Six significant digits in the shortest form: 0.5 shows "0.5", 12 shows "12", not "12.000000".
QString limit_text(double v) { return QString::number(v, 'g', 6); }

QLabel* field_label(const char* text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  theme::style(l, "color: #e0e0e0; font-weight: bold;");
  return l;
}

}  // namespace

ParametersUIImpl::ParametersUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      path_manager_(services.paths),
      traffic_(services.traffic) {
  if (path_manager_) {
    std::error_code ec;
    // The error_code overload keeps a directory that cannot be created from throwing; it is only
    // logged.
    fs::create_directories(path_manager_->get_map_tiles_dir(), ec);
    if (ec) logger()->warn("Cannot create {}: {}", path_manager_->get_map_tiles_dir(), ec.message());
  }
  // Runs after the members are set, since the load steps inside setup_ui read path_manager_.
  setup_ui();
}

void ParametersUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  path_manager_ = services.paths;
  // The display group keeps its own pointer to the path manager and must be handed the new one.
  display_group_->set_path_manager(path_manager_);
  traffic_ = services.traffic;
  load_identity();
  load_servers();
  load_deck_display();
  load_traffic_alerts();
  // The layout editor shows the new configuration's grid; the combos are connected by now, so each
  // changed cell reruns the duplicate check.
  select_layout(read_realtime_layout(layout_config_path()));
}

QGroupBox* ParametersUIImpl::build_deck_group(QWidget* root) {
  auto* group = new QGroupBox("Deck Display", root);
  group->setObjectName("deck_group");
  // The switch's box shows its state on the dark group in every theme.
  theme::style(group, theme::group_box(theme::kCyan) + theme::check_indicator() +
                          "QCheckBox { color: #e0e0e0; spacing: 8px; }");
  auto* v = new QVBoxLayout(group);
  deck_switch_ = new QCheckBox("Serve the live numbers to phones and tablets on the boat's network", group);
  deck_switch_->setObjectName("deck_switch");
  v->addWidget(deck_switch_);
  auto* row = new QHBoxLayout();
  QLabel* label = field_label("Address (host:port):", group);
  deck_address_input_ = new QLineEdit(group);
  deck_address_input_->setObjectName("deck_address_input");
  deck_address_input_->setPlaceholderText("0.0.0.0:8080");
  // The buddy gives the field its label as accessible name.
  label->setBuddy(deck_address_input_);
  deck_save_button_ = new QPushButton("Save", group);
  deck_save_button_->setObjectName("deck_save_button");
  deck_save_button_->setStyleSheet(theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  row->addWidget(label);
  row->addWidget(deck_address_input_, 1);
  row->addWidget(deck_save_button_);
  v->addLayout(row);
  auto* hint = new QLabel("On the phone, open http://<this computer's address>:<port>/ (0.0.0.0 serves every network).",
                          group);
  hint->setWordWrap(true);
  hint->setStyleSheet("color: #9e9e9e; font-size: 11px;");
  v->addWidget(hint);
  // Only the button writes: ticking the switch alone stores nothing until Save is pressed.
  connect(deck_save_button_, &QPushButton::clicked, this, [this] { save_deck_display(); });
  return group;
}

void ParametersUIImpl::load_deck_display() {
  std::string web;
  if (path_manager_) {
    const Json& config = path_manager_->config();
    if (auto d = config.find("display"); d != config.end() && d->is_object()) {
      if (auto w = d->find("web"); w != d->end() && w->is_string()) web = w->get<std::string>();
    }
  }
  deck_switch_->setChecked(!web.empty());
  deck_address_input_->setText(QString::fromStdString(web.empty() ? std::string("0.0.0.0:8080") : web));
}

bool ParametersUIImpl::save_deck_display() {
  const bool on = deck_switch_->isChecked();
  const std::string address = deck_address_input_->text().trimmed().toStdString();
  // The address is checked only when the switch is on; turned off, any text is accepted and the
  // stored address is removed.
  if (on && !deck::parse_deck_address(address)) {
    show_warning(get_widget(), "Invalid Address",
                 "The deck display address must be host:port, for example 0.0.0.0:8080 or 192.168.1.20:8080.");
    return false;
  }
  return store([&] {
    path_manager_->update_and_save([&](Json& j) {
      // A missing or non-object "display" entry is replaced by an empty object before "web" is set
      // or erased.
      if (!j.contains("display") || !j["display"].is_object()) j["display"] = Json::object();
      if (on) j["display"]["web"] = address;
      else j["display"].erase("web");
    });
    // Raised inside store, after the write: a throw from the write or from a listener shows the
    // warning and returns false. The event carries an empty address when the switch is off.
    raise(events::DeckDisplaySaved{on ? address : std::string()});
  });
}

std::string ParametersUIImpl::layout_config_path() const {
  // Empty when there is no path manager.
  return path_manager_ ? path_manager_->get_config_file_path() : std::string();
}

void ParametersUIImpl::setup_ui() {
  QWidget* root = get_widget();
  // Labels take the group's background, not the window's black.
  theme::style(root, theme::inputs() + theme::scroll_bar() +
                      "QScrollArea { border: none; background: transparent; } QLabel { background: transparent; }"
                      "QCheckBox { background: transparent; }");
  // The whole page scrolls when its groups are taller than the window (touch sizes at 1280 x 800):
  // an over-full layout would lay them over one another or squeeze one to its last row.
  auto* outer = new QVBoxLayout(root);
  // The scroll area fills the tab edge to edge; the margins sit on the content inside it.
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page_scroll = new QScrollArea(root);
  page_scroll->setObjectName("parameters_scroll");
  page_scroll->setWidgetResizable(true);
  // Never scrolls sideways: the two columns must fit the width.
  page_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(page_scroll);
  content->setObjectName("parameters_content");
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);

  auto* title = new QLabel("Parameters", root);
  theme::style(title, "font-size: 20px; font-weight: bold; color: #00e5ff;");
  layout->addWidget(title);

  // Two columns: the identification and display settings beside the layout editor, so that the
  // page's width, not a scroll bar, holds them at 1280 x 800.
  auto* columns = new QHBoxLayout();
  auto* left_column = new QVBoxLayout();
  columns->addLayout(left_column, 1);
  layout->addLayout(columns);

  // Boat identification and default servers, as tall as they are: a capped height cut the
  // server fields and hid the AIS field and Save.
  auto* id_scroll = new QScrollArea(root);
  id_scroll->setObjectName("identity_section");
  id_scroll->setWidgetResizable(true);
  auto* id_group = new QGroupBox("Boat Identification");
  theme::style(id_group, theme::group_box(theme::kCyan));
  auto* id_layout = new QVBoxLayout(id_group);
  // Each label sits above its field in the identity group's vertical layout; the field is returned
  // so it can be kept in its member.
  const auto add_field = [&](const char* label, const char* placeholder, const char* name) {
    QLabel* l = field_label(label, id_group);
    auto* field = new QLineEdit(id_group);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    l->setBuddy(field);  // the field's accessible name is its label
    id_layout->addWidget(l);
    id_layout->addWidget(field);
    return field;
  };
  mmsi_input_ = add_field("MMSI (Maritime Mobile Service Identity):", "Enter MMSI number", "mmsi_input");
  boat_name_input_ = add_field("Boat Name:", "Enter boat name", "boat_name_input");
  server_input_ = add_field("Default Server (IP:port) for Connection tab (NMEA):", "e.g. 192.168.1.10:10110", "server_input");
  server_ais_input_ =
      add_field("Default Server (IP:port) for Connection tab (AIS):", "e.g. 192.168.1.10:10111", "server_ais_input");
  auto* hint = new QLabel(kSourceFormsHint, id_group);
  hint->setObjectName("source_hint");
  theme::style(hint, "color: #9e9e9e; font-size: 11px;");
  id_layout->addWidget(hint);
  save_button_ = new QPushButton("Save", id_group);
  save_button_->setObjectName("save_button");
  theme::style(save_button_, theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  id_layout->addWidget(save_button_);
  id_scroll->setWidget(id_group);
  left_column->addWidget(id_scroll);
  // The scroll area's minimum height is the group's full size hint plus its frame above and below,
  // so the group is never cut inside its own scroll area and the page scroll handles overflow.
  // ensurePolished applies the style sheet first, since its fonts and paddings change the measured
  // height.
  const auto fit_identity = [id_scroll, id_group] {
    id_group->ensurePolished();
    activate_afresh(id_group);
    id_scroll->setMinimumHeight(id_group->sizeHint().height() + 2 * id_scroll->frameWidth());
  };
  fit_identity();
  // Rerun whenever the theme changes, as larger touch sizes raise the group's hint.
  theme::on_change(id_scroll, fit_identity);  // touch sizes make it taller
  display_group_ = new DisplaySettingsGroup(path_manager_, root);
  left_column->addWidget(display_group_);
  left_column->addStretch();

  QGroupBox* deck_group = build_deck_group(root);
  // Traffic alert limits.
  traffic_alerts_section_ = new QGroupBox("Traffic alerts", root);
  traffic_alerts_section_->setObjectName("traffic_alerts_section");
  traffic_alerts_section_->setStyleSheet(theme::group_box(theme::kCyan));
  auto* alerts_layout = new QVBoxLayout(traffic_alerts_section_);
  auto* alerts_help = new QLabel(
      "A vessel alerts when it will pass closer than the CPA limit within the TCPA limit (a CPA limit of 0 turns the "
      "alert off).",
      traffic_alerts_section_);
  alerts_help->setWordWrap(true);
  alerts_help->setStyleSheet("color: #cccccc;");
  alerts_layout->addWidget(alerts_help);
  auto* alerts_row = new QHBoxLayout();
  const auto add_limit = [&](const char* label, const char* placeholder, const char* name) {
    QLabel* l = field_label(label, traffic_alerts_section_);
    auto* field = new QLineEdit(traffic_alerts_section_);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    // Capped at 110 px so both limits and the button share one row.
    field->setMaximumWidth(110);
    l->setBuddy(field);
    alerts_row->addWidget(l);
    alerts_row->addWidget(field);
    alerts_row->addSpacing(12);
    return field;
  };
  cpa_alert_input_ = add_limit("CPA alert (nm):", "0.5", "cpa_alert_input");
  tcpa_alert_input_ = add_limit("TCPA alert (min):", "12", "tcpa_alert_input");
  save_alerts_button_ = new QPushButton("Save alerts", traffic_alerts_section_);
  save_alerts_button_->setObjectName("save_alerts_button");
  save_alerts_button_->setStyleSheet(theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  alerts_row->addWidget(save_alerts_button_);
  alerts_row->addStretch();
  alerts_layout->addLayout(alerts_row);

  // Real-time grid editor.
  layout_section_ = new QScrollArea(root);
  layout_section_->setObjectName("layout_section");
  layout_section_->setWidgetResizable(true);
  layout_section_->setMinimumHeight(150);
  auto* grid_group = new QGroupBox("Real-time Data Layout (3×4)");
  theme::style(grid_group, theme::group_box(theme::kCyan));
  auto* grid_layout = new QVBoxLayout(grid_group);
  auto* help = new QLabel("Choose which metric appears in each cell of the 3×4 grid shown in Navigation → Real-time Data.",
                          grid_group);
  help->setWordWrap(true);
  theme::style(help, "color: #cccccc;");
  grid_layout->addWidget(help);
  auto* grid = new QGridLayout();
  for (int r = 0; r < kLayoutRows; ++r) {
    for (int c = 0; c < kLayoutColumns; ++c) {
      auto* combo = new QComboBox(grid_group);
      combo->setObjectName(QString("layout_cell_%1_%2").arg(r).arg(c));
      // Accessible names count from 1, object names from 0.
      combo->setAccessibleName(QString("Row %1, column %2").arg(r + 1).arg(c + 1));
      // Each combo lists every metric in kRealtimeMetrics order, its key stored as item data;
      // current_layout and select_layout work through that data, not the shown label.
      for (const RealtimeMetric& m : kRealtimeMetrics) combo->addItem(QString::fromUtf8(m.editor_label), QString(m.key));
      // Row-major: index r * kLayoutColumns + c, so in a four-column grid row 1, column 2 is index
      // 6.
      cells_[static_cast<std::size_t>(r * kLayoutColumns + c)] = combo;
      grid->addWidget(combo, r, c);
    }
  }
  grid_layout->addLayout(grid);
  layout_warning_ = new QLabel(grid_group);
  layout_warning_->setObjectName("layout_warning");
  layout_warning_->setWordWrap(true);
  theme::style(layout_warning_, QString("color: %1; font-weight: bold;").arg(theme::kWarningText));
  layout_warning_->hide();
  grid_layout->addWidget(layout_warning_);
  auto* buttons = new QHBoxLayout();
  reset_layout_button_ = new QPushButton("Reset to default", grid_group);
  reset_layout_button_->setObjectName("reset_layout_button");
  theme::style(reset_layout_button_, theme::plain_button());
  save_layout_button_ = new QPushButton("Save layout", grid_group);
  save_layout_button_->setObjectName("save_layout_button");
  theme::style(save_layout_button_, theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  buttons->addWidget(reset_layout_button_);
  buttons->addWidget(save_layout_button_);
  buttons->addStretch();
  grid_layout->addLayout(buttons);
  layout_section_->setWidget(grid_group);
  const auto fit_layout = [this, grid_group] {
    grid_group->ensurePolished();
    activate_afresh(grid_group);
    // Never below the 150 px set when the section was created.
    layout_section_->setMinimumHeight(
        std::max(150, grid_group->sizeHint().height() + 2 * layout_section_->frameWidth()));
  };
  fit_layout();
  theme::on_change(layout_section_, fit_layout);
  auto* right_column = new QVBoxLayout();
  right_column->addWidget(layout_section_);
  // Under the layout editor, where the column has room: below both columns they pushed the
  // identification fields under the display group at 1280 x 800.
  right_column->addWidget(deck_group);
  right_column->addWidget(traffic_alerts_section_);
  right_column->addStretch();
  columns->addLayout(right_column, 1);
  layout->addStretch();
  page_scroll->setWidget(content);
  outer->addWidget(page_scroll);

  // The groups are filled before the combos are connected, so select_layout's index changes do not
  // run the duplicate check cell by cell; one explicit check follows.
  load_identity();
  load_servers();
  load_deck_display();
  load_traffic_alerts();
  select_layout(read_realtime_layout(layout_config_path()));
  for (QComboBox* combo : cells_)
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this](int) { validate_layout_duplicates(); });
  validate_layout_duplicates();

  QObject::connect(save_button_, &QPushButton::clicked, this, [this] { save_all(); });
  QObject::connect(save_alerts_button_, &QPushButton::clicked, this, [this] { save_traffic_alerts(); });
  QObject::connect(reset_layout_button_, &QPushButton::clicked, this, [this] { reset_layout_to_default(); });
  QObject::connect(save_layout_button_, &QPushButton::clicked, this, [this] { save_layout(); });
}

void ParametersUIImpl::load_identity() {
  if (!path_manager_) {
    // With no configuration the MMSI field shows "0" and the boat name keeps its text.
    mmsi_input_->setText("0");
    return;
  }
  mmsi_input_->setText(QString::number(path_manager_->get_mmsi()));
  boat_name_input_->setText(QString::fromStdString(path_manager_->get_nom_bateau()));
}

void ParametersUIImpl::load_servers() {
  QString nmea = kFallbackServer;
  if (path_manager_) {
    try {
      // A read that throws keeps the fallback text.
      nmea = QString::fromStdString(default_source_text(*path_manager_));
    } catch (const std::exception&) {
    }
  }
  // The AIS field starts from the NMEA text, so a failed AIS read shows the NMEA source.
  QString ais = nmea;
  if (path_manager_) {
    try {
      ais = QString::fromStdString(default_source_text_ais(*path_manager_));
    } catch (const std::exception&) {
    }
  }
  server_input_->setText(nmea);
  server_ais_input_->setText(ais);
}

void ParametersUIImpl::load_traffic_alerts() {
  const traffic::TrafficSettings limits =
      path_manager_ ? traffic::TrafficSettings::from_config(path_manager_->config()) : traffic::TrafficSettings{};
  cpa_alert_input_->setText(limit_text(limits.cpa_alert_nm));
  tcpa_alert_input_->setText(limit_text(limits.tcpa_alert_min));
}

void ParametersUIImpl::apply_traffic_settings() {
  // The tracker gets the limits read back from the stored configuration, not the typed text, so it
  // follows what was saved; nothing happens without a tracker or a path manager.
  if (traffic_ && path_manager_) traffic_->set_settings(traffic::TrafficSettings::from_config(path_manager_->config()));
}

void ParametersUIImpl::set_traffic_alerts_visible(bool visible) { traffic_alerts_section_->setVisible(visible); }

bool ParametersUIImpl::save_traffic_alerts() {
  const auto cpa = parse_limit(cpa_alert_input_->text());
  // Both limits are checked before anything is written: one bad field leaves the stored limits
  // unchanged.
  if (!cpa) {
    show_warning(get_widget(), "Invalid Alert Limit", "CPA alert must be a number of nautical miles, 0 or more.");
    return false;
  }
  const auto tcpa = parse_limit(tcpa_alert_input_->text());
  if (!tcpa) {
    show_warning(get_widget(), "Invalid Alert Limit", "TCPA alert must be a number of minutes, 0 or more.");
    return false;
  }
  const bool stored = store([&] {
    path_manager_->update_and_save([&](Json& j) {
      // A missing or non-object "ais" entry is replaced by an object holding only the two limits.
      if (!j.contains("ais") || !j["ais"].is_object()) j["ais"] = Json::object();
      j["ais"]["cpa_alert_nm"] = *cpa;
      j["ais"]["tcpa_alert_min"] = *tcpa;
    });
  });
  // The tracker and the fields change only after the write succeeded.
  if (!stored) return false;
  apply_traffic_settings();
  // The fields show the parsed values in canonical form: "0,50" becomes "0.5".
  cpa_alert_input_->setText(limit_text(*cpa));
  tcpa_alert_input_->setText(limit_text(*tcpa));
  show_information(get_widget(), "Traffic Alerts Saved",
                   QString("A vessel alerts when it will pass closer than %1 nm within %2 min.")
                       .arg(limit_text(*cpa), limit_text(*tcpa)));
  return true;
}

void ParametersUIImpl::update_ui() { load_identity(); }

bool ParametersUIImpl::store(const std::function<void()>& action) {
  // Without a path manager the action never runs, so callers may use path_manager_ in it
  // unchecked.
  if (!path_manager_) {
    show_warning(get_widget(), "Save failed", "No configuration file to save to.");
    return false;
  }
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    // A full disk or a read-only config.json must not end the program (or a recording with it).
    show_warning(get_widget(), "Save failed", QString::fromUtf8(e.what()));
  } catch (...) {
    show_warning(get_widget(), "Save failed", "Unknown error.");
  }
  return false;
}

bool ParametersUIImpl::save_mmsi() {
  const QString text = mmsi_input_->text().trimmed();
  // Checked apart from parsing so the crew sees which of the two problems it is.
  if (text.isEmpty()) {
    show_warning(get_widget(), "Invalid MMSI", "MMSI cannot be empty.");
    return false;
  }
  // parse_integer is the only check: any value that fits 64 bits is passed on.
  const auto mmsi = parse_integer(text);
  if (!mmsi) {
    show_warning(get_widget(), "Invalid MMSI", "MMSI must be a valid number.");
    return false;
  }
  return store([&] {
    path_manager_->set_mmsi(*mmsi);
    apply_traffic_settings();  // the own vessel is never a target
    raise(events::MmsiSaved{*mmsi});
  });
}

bool ParametersUIImpl::save_nom_bateau() {
  const QString name = boat_name_input_->text().trimmed();
  if (name.isEmpty()) {
    show_warning(get_widget(), "Invalid Boat Name", "Boat name cannot be empty.");
    return false;
  }
  return store([&] {
    path_manager_->set_nom_bateau(name.toStdString());
    raise(events::NomBateauSaved{name.toStdString()});
  });
}

bool ParametersUIImpl::save_server(QLineEdit* field, bool ais) {
  const QString text = field->text().trimmed();
  // An empty field is skipped without a warning; save_all then counts it as not saved.
  if (text.isEmpty()) return false;
  // A TCP or serial source is kept whole; anything else is a UDP pair, split at its last colon.
  const ParsedSource parsed = parse_source_address(text.toStdString());
  // Only a source-form error is reported here; other parse results fall through to the UDP split
  // below.
  if (parsed.error == SourceAddressError::Source) {
    show_warning(get_widget(), "Invalid Server",
                 QString::fromStdString(std::string(ais ? "Default server (AIS): " : "Default server (NMEA): ") +
                                        parsed.problem + ". Accepted: " + kSourceForms));
    return false;
  }
  // A TCP or serial source only when the text parsed without any error.
  const bool stream = parsed.error == SourceAddressError::None && parsed.address.is_stream();
  const QString udp = text.startsWith("udp://", Qt::CaseInsensitive) ? text.mid(6) : text;
  try {
    if (!path_manager_) throw std::runtime_error("no configuration file");
    if (stream) {
      set_default_stream_source(*path_manager_, ais, parsed.address.text());
    } else {
      // The last colon, so only the text after it is the port.
      const qsizetype colon = udp.lastIndexOf(':');
      if (colon < 0) throw std::invalid_argument("no colon");
      const std::string host = udp.left(colon).trimmed().toStdString();
      const std::string port = udp.mid(colon + 1).trimmed().toStdString();
      if (ais) path_manager_->set_udp_defaults_ais(host, port);
      else path_manager_->set_udp_defaults(host, port);
      clear_default_stream_source(*path_manager_, ais);  // the UDP pair applies again
    }
    // The event carries the trimmed text as typed, prefix included.
    if (ais) raise(events::DefaultServerAisSaved{text.toStdString()});
    else raise(events::DefaultServerSaved{text.toStdString()});
    return true;
  } catch (...) {  // a bad text, a failed write or a failing listener alike
    show_warning(get_widget(), "Invalid Server",
                 ais ? "Default server (AIS) must be in the form IP:port, e.g. 255.255.255.255:1025"
                     : "Default server (NMEA) must be in the form IP:port, e.g. 255.255.255.255:1024");
  }
  return false;
}

void ParametersUIImpl::save_all() {
  // Each save runs whatever the others returned and may show its own warning; the success box
  // follows if at least one stored, so an invalid MMSI beside a valid name shows a warning and
  // then "saved".
  int stored = 0;
  stored += save_mmsi() ? 1 : 0;
  stored += save_nom_bateau() ? 1 : 0;
  stored += save_server(server_input_, false) ? 1 : 0;
  stored += save_server(server_ais_input_, true) ? 1 : 0;
  if (stored > 0) show_information(get_widget(), "Parameters Saved", "Parameters have been saved successfully.");
}

void ParametersUIImpl::set_realtime_layout_visible(bool visible) { layout_section_->setVisible(visible); }

Json ParametersUIImpl::get_config() const {
  Json c = Json::object();
  // Only fields that parse or are non-empty enter the result; the AIS server and the alert limits
  // are not part of it.
  if (auto mmsi = parse_integer(mmsi_input_->text().trimmed())) c["mmsi"] = *mmsi;
  const QString name = boat_name_input_->text().trimmed();
  if (!name.isEmpty()) c["nom_bateau"] = name.toStdString();
  const QString server = server_input_->text().trimmed();
  if (!server.isEmpty()) c["default_server"] = server.toStdString();
  return c;
}

void ParametersUIImpl::set_config(const Json& config) {
  if (!config.is_object()) return;
  // A null value leaves its field as it is; a non-string value is shown as its JSON text, so the
  // number 123 becomes "123".
  const auto text_of = [](const Json& v) -> std::optional<QString> {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
  };
  const auto apply = [&](const char* key, QLineEdit* field) {
    auto it = config.find(key);
    // Missing keys leave their fields untouched; nothing is saved here.
    if (it == config.end()) return;
    if (auto t = text_of(*it)) field->setText(*t);
  };
  apply("mmsi", mmsi_input_);
  apply("nom_bateau", boat_name_input_);
  apply("default_server", server_input_);
}

RealtimeLayout ParametersUIImpl::current_layout() const {
  RealtimeLayout l;
  for (int r = 0; r < kLayoutRows; ++r) {
    for (int c = 0; c < kLayoutColumns; ++c) {
      const QString key = layout_cell(r, c)->currentData().toString();
      // A combo with no data reads as "empty".
      l[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = key.isEmpty() ? "empty" : key.toStdString();
    }
  }
  return l;
}

void ParametersUIImpl::select_layout(const RealtimeLayout& layout) {
  for (int r = 0; r < kLayoutRows; ++r) {
    for (int c = 0; c < kLayoutColumns; ++c) {
      QComboBox* combo = layout_cell(r, c);
      const int i = combo->findData(QString::fromStdString(layout[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
      // A key no combo lists selects the first item, the first metric of kRealtimeMetrics.
      combo->setCurrentIndex(i >= 0 ? i : 0);
    }
  }
}

std::set<std::string> ParametersUIImpl::validate_layout_duplicates() {
  try {
    const auto dups = duplicate_realtime_metrics(current_layout());
    // The set removes repeats and sorts the keys for the warning.
    std::set<std::string> result(dups.begin(), dups.end());
    for (QComboBox* combo : cells_) {
      const bool dup = result.count(combo->currentData().toString().toStdString()) > 0;
      theme::style(combo, combo_style(dup));
      // The property lets the duplicate state be read back from the combo itself.
      combo->setProperty("duplicate", dup);
    }
    if (result.empty()) {
      layout_warning_->hide();
      layout_warning_->clear();
    } else {
      QStringList keys;
      for (const auto& k : result) keys << QString::fromStdString(k);
      layout_warning_->setText(QString::fromUtf8("⚠️ Some metrics are duplicated: ") + keys.join(", "));
      layout_warning_->show();
    }
    return result;
  } catch (const std::exception& e) {
    logger()->warn("Layout duplicate check failed: {}", e.what());
    layout_warning_->hide();
    // On failure no cell counts as duplicated, so save_layout writes without asking.
    return {};
  }
}

void ParametersUIImpl::reset_layout_to_default() {
  // Only the combos change; nothing is written until Save layout.
  select_layout(default_realtime_layout());
  validate_layout_duplicates();
}

void ParametersUIImpl::save_layout() {
  // The layout is taken before the check, which restyles the combos but does not change their
  // selection.
  const RealtimeLayout layout = current_layout();
  const auto dups = validate_layout_duplicates();
  if (!dups.empty()) {
    QStringList keys;
    for (const auto& k : dups) keys << QString::fromStdString(k);
    const QString question = "Some metrics are used in multiple cells:\n" + keys.join(", ") +
                             "\n\nDo you want to save anyway?";
    // Declining writes nothing and keeps the combos as they are.
    if (!ask_question(get_widget(), "Duplicate metrics", question)) return;
  }
  try {
    // Without a path manager the configuration path would be empty; throwing turns that into the
    // same warning as a failed write.
    if (!path_manager_) throw std::runtime_error("no configuration file");
    write_realtime_layout(layout_config_path(), layout);
    // The Navigation tab reads its layout when it is built, so a saved layout does not change a
    // tab already shown.
    show_information(get_widget(), "Layout Saved",
                     "Real-time data layout has been saved to config.json. It will apply next time the Navigation tab "
                     "is built.");
  } catch (const std::exception& e) {
    show_warning(get_widget(), "Save failed", QString("Could not save layout: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace skv::ui
