#pragma once
// The Connection tab. Connect builds a recording session (receivers, routers, decoder wrappers,
// raw logs, stores) and Disconnect takes it down; the session's console lines and decoded
// records arrive from the listener threads and are handed to the GUI thread in batches, in
// arrival order.
//
// Thread affinity: everything on the GUI thread except log_message / log_message_ais and the
// session hooks, which any thread may call.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>

#include "recording/recording_session.h"
#include "services/recording_session_factory.h"
#include "ui/base_ui_component.h"
#include "ui/gui_handoff.h"
#include "ui/tabs/connection_ui_interface.h"
#include "ui/widgets/console_view.h"

namespace skv::ui {

class AISManagerUIInterface;

class ConnectionUIImpl : public BaseUIComponent, public ConnectionUIInterface {
  Q_OBJECT
 public:
  // services: the path manager and the factory of recording sessions of the data folder (the
  // program's, so recordings go where the rest of the program reads). ais_manager may be null.
  // Throws std::invalid_argument without them.
  ConnectionUIImpl(QWidget* parent, const ServiceSet& services, AISManagerUIInterface* ais_manager = nullptr);
  ~ConnectionUIImpl() override;

  void setup_ui() override;
  void update_ui() override {}
  Json get_config() const override;
  void set_config(const Json& config) override;

  void toggle_connection() override;
  void choose_folder() override;
  void log_message(const std::string& message) override;
  void log_message_ais(const std::string& message) override;
  std::string get_race_id() const override;

  bool is_connected() const { return session_ && session_->is_connected(); }
  const std::string& selected_folder() const { return selected_folder_; }
  // For the AIS Manager tab's hand-off and the tests.
  RecordingSession* session() const { return session_.get(); }
  // Widgets, for the tests and the main window.
  QLineEdit* server_input() const { return server_input_; }
  QLineEdit* server_ais_input() const { return server_ais_input_; }
  QLineEdit* file_name_input() const { return file_name_input_; }
  QPushButton* connect_button() const { return connect_button_; }
  ConsoleView* nmea_console() const { return nmea_console_; }
  ConsoleView* ais_console() const { return ais_console_; }
  // Paints queued console lines and delivers queued records now (tests).
  void flush_pending();

  // A new data folder: applied at once when disconnected, else at the end of the current
  // connection, so a recording never changes folder halfway and the next Connect records where
  // the rest of the program reads.
  void set_services(const ServiceSet& services) override;

 private:
  void build_session(const ServiceSet& services);
  void apply_pending_services();
  void connect_clicked();
  void disconnect_clicked();
  void apply_button_style(bool connected);
  void deliver_received(std::vector<ReceivedData>& batch);

  std::shared_ptr<PathManagerInterface> paths_;
  std::shared_ptr<RecordingSessionFactory> recording_;
  AISManagerUIInterface* ais_manager_;
  std::string selected_folder_;
  std::unique_ptr<RecordingSession> session_;
  std::optional<ServiceSet> pending_services_;

  QLineEdit* server_input_ = nullptr;
  QLineEdit* server_ais_input_ = nullptr;
  QComboBox* protocol_combo_ = nullptr;
  QLineEdit* file_name_input_ = nullptr;
  QPushButton* connect_button_ = nullptr;
  ConsoleView* nmea_console_ = nullptr;
  ConsoleView* ais_console_ = nullptr;

  // Decoded records and undecoded texts from the NMEA listener thread, delivered as
  // data_received on the GUI thread in arrival order.
  GuiHandoff<ReceivedData> received_{this, [this](std::vector<ReceivedData>& batch) { deliver_received(batch); }};
};

}  // namespace skv::ui
