#pragma once
// One recording connection: for the NMEA and the AIS stream, a receiver (UDP, TCP multiplexer or
// serial port, as the source text says), a router, a decoder wrapper and a raw log, plus the
// boat and AIS stores. When both streams name the same source (address and port, multiplexer,
// or port), one receiver and router serve both. Both front ends (the Connection tab and the
// headless recorder) drive this one implementation.
//
// Thread affinity: connect(), disconnect() and the destructor on the owner's thread (GUI or
// main). The hooks are called on the listener threads as well as on the owner's thread; they
// must not block for long and must be safe to call from any thread. The race id is read by the
// listeners under its own lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/receiver_interface.h"
#include "acquisition/source_address.h"
#include "recording/live_channel.h"
#include "recording/race_id.h"
#include "recording/port_lock.h"
#include "recording/race_lock.h"
#include "recording/recording_wrappers.h"

namespace skv {

class PathManagerInterface;
class PolarManagerInterface;
namespace performance {
class PerformanceEngine;
class PerformanceSender;
class OwnEchoFilter;
}  // namespace performance
class NMEALoggerImpl;
class MessageRouterImpl;
class ParquetBoatDataStorageImpl;
class ParquetAISBoatDataStorageImpl;

struct RecordingHooks {
  std::function<void(const std::string&)> nmea_console;
  std::function<void(const std::string&)> ais_console;
  std::function<void(const ReceivedData&)> data_received;  // NMEA listener thread
  // After a full connect, on the owner's thread: the race id whose folders now receive the
  // recordings (the AIS Manager tab follows it). An exception is reported on the NMEA console.
  std::function<void(const std::string& race_id)> race_folder_active;
};

struct RecordingOptions {
  // As typed: "host:port" (UDP), "tcp://host:port", "serial:DEVICE[@BAUD]" (parse_source_address).
  std::string nmea_server;
  std::string ais_server;
  std::string race_name;     // as typed: the raw logs keep surrounding blanks, tables do not
  std::string check_folder;  // receivers' check file; empty: nothing is logged or stored
  std::string protocol = "UDP";   // names UDP sources in the consoles
  int receive_buffer_bytes = -1;  // UDP; <0: the receiver's default
};

enum class ConnectOutcome {
  // Both receivers started: UDP sockets bound; TCP and serial sources connected, or retried
  // until they are (their consoles say so).
  Connected,
  NmeaOnly,     // only one started (a UDP socket did not bind): it was stopped again and the logs closed
  AisOnly,
  NoneBound,
  InvalidNmeaAddress,
  InvalidAisAddress,
  InvalidRaceName,
  LogFailed,  // a raw log could not be opened
  RaceBusy,   // another recorder holds the race (busy_holder_pid())
};

struct RecordingSummary {
  std::uint64_t nmea_received = 0, nmea_decoded = 0, nmea_stored = 0;
  std::uint64_t ais_received = 0, ais_decoded = 0, ais_stored = 0;
  std::uint64_t refused = 0;
  // Messages that reached a source but no chain takes (an AIS sentence on an NMEA-only source).
  std::uint64_t unrouted = 0;
  // Datagrams the system dropped on a UDP source's socket (they came faster than they were
  // recorded); a source shared by both streams counts under NMEA.
  std::uint64_t nmea_dropped = 0, ais_dropped = 0;
};

// The summary of the two streams' counters.
RecordingSummary summarize(const RecordingCounters& nmea, const RecordingCounters& ais);

class RecordingSession {
 public:
  // path_manager: the program's; must outlive the session.
  // sail_config_manager: source of the maneuver flag, or null.
  // live: where every decoded record goes (the program's one channel, so listeners need not
  // follow sessions); null: a channel of the session's own.
  // polar_manager: the targets of the live performance engine, or null (no targets; the true
  // wind is still computed and stored). Must outlive the session.
  RecordingSession(const PathManagerInterface& path_manager, const SailConfigurationManagerInterface* sail_config_manager,
                   RecordingHooks hooks, std::shared_ptr<LiveChannel> live = nullptr,
                   PolarManagerInterface* polar_manager = nullptr);
  ~RecordingSession();  // disconnect()
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

  // Validates, opens the logs and stores, binds both receivers. Every outcome other than
  // Connected leaves nothing running and nothing open; the consoles say what happened.
  ConnectOutcome connect(const RecordingOptions& options);
  // Stops both receivers, closes the logs, writes every queued row of the connection's stores,
  // then reports "🔌 ... Disconnected." on both consoles. Does nothing when not connected.
  void disconnect();
  bool is_connected() const { return connected_; }

  // The race name as currently typed, on the owner's thread; it takes effect for the records
  // that follow. During a connection a front end calls it once an edit is finished (not at every
  // keystroke, which would file rows under each partial name); an applied change is said on the
  // NMEA console ("📝 Race renamed to {race}"). A name that cannot name the race's files, or a
  // race that another recorder holds, is not applied: the records keep the last usable race id
  // and the NMEA console says so (once per kind of refusal, until a usable name is applied).
  void set_race_name(const std::string& typed_name);
  std::string race_id() const { return race_id_->current(); }
  std::shared_ptr<RaceId> race_id_source() const { return race_id_; }
  // Every decoded record of this session's connections, NMEA and AIS.
  LiveChannel& live() const { return *live_; }

  // The sources of the last connect that passed validation.
  SourceAddress nmea_address() const { return nmea_; }
  SourceAddress ais_address() const { return ais_; }
  // Bound UDP ports (useful with port 0), or 0.
  int nmea_local_port() const;
  int ais_local_port() const;
  std::string nmea_log_path() const;
  std::string ais_log_path() const;

  RecordingSummary summary() const;
  // Our own performance sentences that came back on the NMEA input and were dropped.
  std::uint64_t own_echoes_dropped() const { return own_echoes_.received; }
  // After a RaceBusy connect: the process id of the recorder holding the race (0: not known).
  long busy_holder_pid() const { return busy_holder_pid_; }

 private:
  // The steps of connect(), in order. Each refusal leaves nothing running and nothing open.
  std::optional<ConnectOutcome> validate(const RecordingOptions& o);
  std::optional<ConnectOutcome> lock_race(const RecordingOptions& o);
  void open_raw_logs(const RecordingOptions& o);  // throws what the logger throws
  std::optional<ConnectOutcome> build_chains(const RecordingOptions& o);
  void start_performance();  // the engine, and the sender when an output is set
  struct BindResult {
    bool nmea = false, ais = false;
  };
  BindResult bind(const RecordingOptions& o);
  ConnectOutcome report(const RecordingOptions& o, const BindResult& bound);

  void say_nmea(const std::string& line) const;
  void say_ais(const std::string& line) const;
  void tear_down();

  const PathManagerInterface& path_manager_;
  const SailConfigurationManagerInterface* sail_config_manager_;
  RecordingHooks hooks_;
  std::shared_ptr<LiveChannel> live_;
  PolarManagerInterface* polar_manager_;
  std::shared_ptr<RaceId> race_id_ = std::make_shared<RaceId>();

  SourceAddress nmea_, ais_;
  bool connected_ = false;
  bool shared_endpoint_ = false;  // one receiver (the NMEA one) takes both streams
  // While connected with storage: the race named at Connect, held for as long as its raw logs
  // are open under its name (a log being written is in use whatever the race is renamed to)...
  std::unique_ptr<RaceLock> log_race_lock_;
  // ...and the race the rows go to after a rename, when it is another one.
  std::unique_ptr<RaceLock> table_race_lock_;
  std::vector<std::unique_ptr<PortLock>> port_locks_;  // the UDP ports bound, while connected
  long busy_holder_pid_ = 0;
  std::string name_refusal_said_;  // the kind of the last refused name edit, until one is applied
  RecordingCounters nmea_counters_, ais_counters_;

  std::unique_ptr<NMEALoggerImpl> nmea_logger_, ais_logger_;
  std::shared_ptr<ParquetBoatDataStorageImpl> boat_store_;
  std::shared_ptr<ParquetAISBoatDataStorageImpl> ais_store_;
  std::shared_ptr<MessageRouterImpl> nmea_router_, ais_router_;
  std::unique_ptr<ReceiverInterface> nmea_receiver_, ais_receiver_;
  // Used by the NMEA listener only while it runs; replaced at each connect.
  std::unique_ptr<performance::PerformanceEngine> engine_;
  std::unique_ptr<performance::PerformanceSender> sender_;
  std::shared_ptr<performance::OwnEchoFilter> echo_;
  RecordingCounters own_echoes_;
};

}  // namespace skv
