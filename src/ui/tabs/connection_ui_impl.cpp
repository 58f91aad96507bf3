/*
 * Implements the Connection tab: the widgets, one recording session made by the factory, and the
 * hand-off of what the session reports. Console lines from the session hooks go to the two
 * ConsoleViews. Received data is posted into received_ and reaches the GUI thread in batches,
 * where deliver_received raises one data_received per item. Connect copies the fields into
 * RecordingOptions and, only when the outcome is Connected, restyles the button, raises
 * ConnectionEstablished and tells the AIS Manager. A services change made while connected waits in
 * pending_services_ until Disconnect rebuilds the session.
 */
#include "ui/tabs/connection_ui_impl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <filesystem>

#include "acquisition/source_address.h"
#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "core/logging_setup.h"
#include "ui/message_box.h"
#include "ui/tabs/ais_manager_ui_interface.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.connection_ui_impl";

// %1 is the console text colour and %2 the scroll handle's hover colour. Both are filled by one
// arg call, so a '%' inside a colour cannot be read as a placeholder.
QString console_style(const char* text_color, const char* hover_color) {
  return QString(
             "QPlainTextEdit { background-color: #1a1a1a; color: %1; font-family: 'Consolas', 'Courier New', monospace;"
             " font-size: 13px; border: 1px solid #3d3d3d; border-radius: 4px; padding: 5px; }"
             "QScrollBar:vertical { background: #2a2a2a; width: 12px; border-radius: 6px; }"
             "QScrollBar::handle:vertical { background: #555555; min-height: 20px; border-radius: 6px; }"
             "QScrollBar::handle:vertical:hover { background: %2; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }")
      .arg(text_color, hover_color);
}

// %1 is the group's top margin, %2 its background and %3 the title colour. The NMEA and AIS groups
// differ only in these.
QString group_style(const char* margin_top, const char* background, const char* title_color) {
  return QString(
             "QGroupBox { font-weight: bold; color: white; border: 1px solid #3d3d3d; border-radius: 8px;"
             " padding: 5px; margin-top: %1; background-color: %2; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; color: %3; }")
      .arg(margin_top, background, title_color);
}

// Shared by the NMEA and AIS server fields so both look the same.
constexpr const char* kServerFieldStyle =
    "QLineEdit { padding: 8px; background-color: #2a2a2a; color: white; border: 1px solid #3d3d3d; border-radius: 4px; }"
    "QLineEdit:focus { border: 1px solid #00e5ff; }";

// The label belongs to parent through Qt's parent ownership. top_margin is in pixels.
QLabel* field_label(const char* text, int top_margin, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  theme::style(l, QString("color: white; font-weight: bold; margin-top: %1px;").arg(top_margin));
  return l;
}

}  // namespace

// With no path manager the base gets an empty data folder, but build_session then throws, so a
// usable object always has both services. build_session runs before setup_ui because setup_ui
// calls into session_.
ConnectionUIImpl::ConnectionUIImpl(QWidget* parent, const ServiceSet& services, AISManagerUIInterface* ais_manager)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      ais_manager_(ais_manager) {
  build_session(services);
  setup_ui();
}

void ConnectionUIImpl::build_session(const ServiceSet& services) {
  // Checked before anything is changed, so a rejected ServiceSet leaves the current session and
  // services as they were.
  if (!services.paths || !services.recording)
    throw std::invalid_argument("the Connection tab needs the path manager and the recording sessions");
  selected_folder_ = services.paths->get_check_log_dir();
  // The throwing overload, so a folder that cannot be created ends construction or the rebuild
  // with std::filesystem::filesystem_error.
  std::filesystem::create_directories(selected_folder_);

  RecordingHooks hooks;
  hooks.nmea_console = [this](const std::string& line) { log_message(line); };
  hooks.ais_console = [this](const std::string& line) { log_message_ais(line); };
  hooks.data_received = [this](const ReceivedData& d) { received_.post(d); };
  // The AIS Manager tab learns the race folder in connect_clicked, after connection_established.
  // The old session (if any) records through the old path manager: it goes first.
  session_.reset();
  paths_ = services.paths;
  recording_ = services.recording;
  session_ = recording_->create(std::move(hooks));
  // file_name_input_ is still null during construction. Only a rebuild after setup_ui copies the
  // typed race name into the new session.
  if (file_name_input_) session_->set_race_name(file_name_input_->text().toStdString());
}

void ConnectionUIImpl::set_services(const ServiceSet& services) {
  // A later call replaces an earlier pending set, so only the newest data folder is applied.
  pending_services_ = services;
  // A recording in progress keeps its folder to the end; the next Connect uses the new one.
  if (!is_connected()) apply_pending_services();
}

void ConnectionUIImpl::apply_pending_services() {
  if (!pending_services_) return;
  // Moved out and cleared first, so a second call finds nothing pending and does nothing.
  ServiceSet s = std::move(*pending_services_);
  pending_services_.reset();
  // The base's data folder changes before the new session is built from the same set.
  set_data_dir(s.paths ? s.paths->get_data_dir() : std::string());
  build_session(s);
}

ConnectionUIImpl::~ConnectionUIImpl() {
  // The listeners call back into this object: stop them before anything here goes away.
  session_.reset();
}

void ConnectionUIImpl::setup_ui() {
  QWidget* root = get_widget();
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);

  auto* title = new QLabel("Server Connection & Console", root);
  theme::style(title, "font-size: 18px; font-weight: bold; color: orange; margin-bottom: 10px;");
  layout->addWidget(title);

  auto* row = new QHBoxLayout();
  layout->addLayout(row, 1);

  // Left panel: connection settings.
  auto* settings = new QGroupBox("Connection Settings", root);
  theme::style(settings, "QGroupBox { font-weight: bold; color: #ddd; }");
  auto* left = new QVBoxLayout(settings);
  left->addWidget(field_label("NMEA Server:", 5, settings));
  // These are only the initial texts. The placeholder shows once the field is emptied.
  server_input_ = new QLineEdit("255.255.255.255:5000", settings);
  server_input_->setPlaceholderText("NMEA address:port");
  // The server fields framed like the race-name field: a bare padding left them without a frame.
  theme::style(server_input_, kServerFieldStyle);
  left->addWidget(server_input_);
  left->addWidget(field_label("AIS Server:", 10, settings));
  server_ais_input_ = new QLineEdit("255.255.255.255:5001", settings);
  server_ais_input_->setPlaceholderText("AIS address:port");
  theme::style(server_ais_input_, kServerFieldStyle);
  left->addWidget(server_ais_input_);
  auto* hint = new QLabel(kSourceFormsHint, settings);
  hint->setObjectName("source_hint");
  theme::style(hint, "color: #9e9e9e; font-size: 11px;");
  hint->setWordWrap(true);
  left->addWidget(hint);
  auto* protocol_row = new QHBoxLayout();
  protocol_row->addWidget(new QLabel("Protocol:", settings));
  // UDP is the only entry. get_config writes "UDP" whatever the combo shows.
  protocol_combo_ = new QComboBox(settings);
  protocol_combo_->addItem("UDP");
  protocol_row->addWidget(protocol_combo_);
  left->addLayout(protocol_row);
  left->addWidget(field_label("File name:", 10, settings));
  // The initial name is the current local time formatted as a race id.
  file_name_input_ = new QLineEdit(QString::fromStdString(format_race_id(now_local())), settings);
  file_name_input_->setPlaceholderText("File name (optional)");
  theme::style(file_name_input_,
      "QLineEdit { padding: 10px; background-color: #2a2a2a; color: white; border: 1px solid #3d3d3d;"
      " border-radius: 4px; }"
      "QLineEdit:focus { border: 1px solid #00e5ff; }");
  left->addWidget(file_name_input_);
  connect_button_ = new QPushButton("Connect / Disconnect", settings);
  left->addWidget(connect_button_);
  left->addStretch();
  row->addWidget(settings, 1);

  // Right panel: the two consoles.
  auto* right = new QVBoxLayout();
  auto* nmea_group = new QGroupBox("NMEA Console", root);
  theme::style(nmea_group, group_style("15px", "rgba(0, 229, 255, 0.03)", "#00e5ff"));
  auto* nmea_layout = new QVBoxLayout(nmea_group);
  nmea_console_ = new ConsoleView(nmea_group);
  theme::style(nmea_console_, console_style("#00ff7f", "#00e5ff"));
  nmea_layout->addWidget(nmea_console_);
  auto* ais_group = new QGroupBox("AIS Console", root);
  theme::style(ais_group, group_style("10px", "rgba(255, 145, 0, 0.03)", "#ff9100"));
  auto* ais_layout = new QVBoxLayout(ais_group);
  ais_console_ = new ConsoleView(ais_group);
  theme::style(ais_console_, console_style("#ffb74d", "#ff9100"));
  ais_layout->addWidget(ais_console_);
  right->addWidget(nmea_group);
  right->addWidget(ais_group);
  row->addLayout(right, 2);

  // Console update failures are only logged, never shown in the consoles.
  nmea_console_->set_error_reporter([this](const std::string& e) { logger()->error("Error updating NMEA log console: {}", e); });
  ais_console_->set_error_reporter([this](const std::string& e) { logger()->error("Error updating AIS log console: {}", e); });

  log_message("Welcome to Skelvane NMEA Console");
  log_message("Configure NMEA server and click Connect");
  log_message_ais("Welcome to Skelvane AIS Console");
  log_message_ais("Configure AIS server and click Connect");

  // The tab starts disconnected, so the button starts in the red style.
  apply_button_style(false);
  QObject::connect(connect_button_, &QPushButton::clicked, this, [this] { toggle_connection(); });
  // Listeners read a copy of the race name. Disconnected, it follows every edit (it is the race
  // of the next Connect); while recording, only a finished edit (Enter, or leaving the field)
  // renames the race, so the keystrokes on the way ("B" before "B1") never become races.
  QObject::connect(file_name_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!is_connected()) session_->set_race_name(text.toStdString());
  });
  QObject::connect(file_name_input_, &QLineEdit::editingFinished, this,
                   [this] { session_->set_race_name(file_name_input_->text().toStdString()); });
  // The field got its text before the textChanged connection existed, so this call is what first
  // gives the session that name.
  session_->set_race_name(file_name_input_->text().toStdString());
}

void ConnectionUIImpl::apply_button_style(bool connected) {
  // Green and red, and their hover and pressed shades, dark enough for the white text (4.5:1).
  const char* base = connected ? "green" : "#d32f2f";
  const char* hover = connected ? "#2e7d32" : "#bf360c";
  const char* pressed = connected ? "#1b5e20" : "#a52714";
  theme::style(connect_button_,
      QString("QPushButton { background-color: %1; color: white; font-weight: bold; font-size: 14px; padding: 12px;"
              " border: none; border-radius: 4px; margin-top: 15px; }"
              "QPushButton:hover { background-color: %2; }"
              "QPushButton:pressed { background-color: %3; }")
          .arg(base, hover, pressed));
}

void ConnectionUIImpl::toggle_connection() {
  if (is_connected()) {
    disconnect_clicked();
  } else {
    connect_clicked();
  }
}

// The session receives every field as it stands at the click, including the folder chosen last.
void ConnectionUIImpl::connect_clicked() {
  RecordingOptions o;
  o.nmea_server = server_input_->text().toStdString();
  o.ais_server = server_ais_input_->text().toStdString();
  o.race_name = file_name_input_->text().toStdString();
  o.check_folder = selected_folder_;
  o.protocol = protocol_combo_->currentText().toStdString();
  const ConnectOutcome outcome = session_->connect(o);
  // Any other outcome leaves the button red, raises no event and leaves the AIS Manager untouched.
  if (outcome != ConnectOutcome::Connected) return;

  apply_button_style(true);
  // A UDP source goes by the protocol chosen; the others by their kind, a serial port by its
  // device and speed.
  const SourceAddress nmea = session_->nmea_address();
  const bool serial = nmea.kind == SourceKind::Serial;
  // For example, a serial source reports its device and baud, while a UDP source reports the
  // combo's protocol with its host and port.
  raise_logging_failures(events::ConnectionEstablished{nmea.kind == SourceKind::Udp ? o.protocol : nmea.protocol(),
                                                       serial ? nmea.device : nmea.host,
                                                       serial ? std::int64_t{nmea.baud} : nmea.port},
                         "Error in callback for {}: {}");
  if (ais_manager_) {
    // A failure here is written to the NMEA console and does not undo the connection.
    try {
      ais_manager_->set_active_ais_race_folder(session_->race_id());
    } catch (const std::exception& e) {
      log_message(std::string("⚠️ Unable to set AIS race folder on AIS Manager: ") + e.what());
    }
  }
}

void ConnectionUIImpl::disconnect_clicked() {
  // The session is disconnected before the pending services are applied, so the recording ends in
  // its old folder before build_session replaces the session.
  session_->disconnect();
  // An edit left unfinished names the next race.
  session_->set_race_name(file_name_input_->text().toStdString());
  apply_pending_services();
  apply_button_style(false);
  // The event is raised last, after the button shows the disconnected state.
  raise_logging_failures(events::ConnectionClosed{}, "Error in callback for {}: {}");
}

void ConnectionUIImpl::choose_folder() {
  const auto folder =
      choose_directory(get_widget(), "Select Folder for NMEA Logs", QString::fromStdString(selected_folder_));
  // A cancel or an empty choice keeps the current folder. The folder is not created here; it goes
  // to the session at the next Connect.
  if (!folder || folder->isEmpty()) return;
  selected_folder_ = folder->toStdString();
  log_message("📁 Selected folder: " + selected_folder_);
}

// Any thread: post_line queues the line, and it is painted later or by flush_pending.
void ConnectionUIImpl::log_message(const std::string& message) { nmea_console_->post_line(message); }
void ConnectionUIImpl::log_message_ais(const std::string& message) { ais_console_->post_line(message); }

std::string ConnectionUIImpl::get_race_id() const { return session_->race_id(); }

// protocol is always the literal "UDP", not the combo's text.
Json ConnectionUIImpl::get_config() const {
  Json c = Json::object();
  c["server"] = server_input_->text().toStdString();
  c["server_ais"] = server_ais_input_->text().toStdString();
  c["protocol"] = "UDP";
  c["selected_folder"] = selected_folder_;
  c["file_name"] = file_name_input_->text().toStdString();
  return c;
}

void ConnectionUIImpl::set_config(const Json& config) {
  // A non-object config is ignored as a whole, and a missing key leaves its field as it is.
  if (!config.is_object()) return;
  auto text = [&](const char* key) -> std::optional<QString> {
    auto it = config.find(key);
    if (it == config.end()) return std::nullopt;
    // A non-string value becomes its JSON text; for example, 5000 sets the field to "5000".
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
  };
  if (auto v = text("server")) server_input_->setText(*v);
  if (auto v = text("server_ais")) server_ais_input_->setText(*v);
  if (auto v = text("selected_folder")) {
    selected_folder_ = v->toStdString();
    // An empty folder is kept as given. A folder that cannot be created only logs a warning, and
    // the setting is kept.
    if (!selected_folder_.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(selected_folder_, ec);
      if (ec) logger()->warn("Cannot create folder {}: {}", selected_folder_, ec.message());
    }
  }
  // setText fires textChanged, so while disconnected this also renames the next race.
  if (auto v = text("file_name")) file_name_input_->setText(*v);
}

void ConnectionUIImpl::deliver_received(std::vector<ReceivedData>& batch) {
  for (auto& item : batch) {
    // Each item holds either a decoded Record or an undecoded string. It is moved out, leaving the
    // batch's items emptied.
    EventArg arg = std::holds_alternative<Record>(item) ? EventArg(std::move(std::get<Record>(item)))
                                                        : EventArg(std::move(std::get<std::string>(item)));
    // One data_received per item, in batch order, with callback failures logged.
    notify_logging_failures(events::DataReceived::kName, {std::move(arg)}, "Error in callback for {}: {}");
  }
}

void ConnectionUIImpl::flush_pending() {
  // Delivers queued records on this thread before the consoles paint their queued lines.
  received_.drain();
  nmea_console_->flush_pending();
  ais_console_->flush_pending();
}

}  // namespace skv::ui
