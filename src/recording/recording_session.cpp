#include "recording/recording_session.h"

#include <chrono>

#include "acquisition/message_router_impl.h"
#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/nmea_logger_impl.h"
#include "acquisition/udp_receiver_impl.h"
#include "ais/ais_parser_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "core/logging_setup.h"
#include "performance/own_echo_filter.h"
#include "sails/sail_configuration_manager_interface.h"
#include "performance/performance_engine.h"
#include "performance/performance_sender.h"
#include "performance/performance_settings.h"
#include "recording/source_receivers.h"
#include "storage/parquet_boat_data_storage_impl.h"

namespace skv {

RecordingSession::RecordingSession(const PathManagerInterface& path_manager,
                                   const SailConfigurationManagerInterface* sail_config_manager, RecordingHooks hooks,
                                   std::shared_ptr<LiveChannel> live, PolarManagerInterface* polar_manager)
    : path_manager_(path_manager),
      sail_config_manager_(sail_config_manager),
      hooks_(std::move(hooks)),
      live_(live ? std::move(live) : std::make_shared<LiveChannel>()),
      polar_manager_(polar_manager) {}

RecordingSession::~RecordingSession() {
  if (connected_) disconnect();
  tear_down();
}

void RecordingSession::say_nmea(const std::string& line) const {
  if (hooks_.nmea_console) hooks_.nmea_console(line);
}
void RecordingSession::say_ais(const std::string& line) const {
  if (hooks_.ais_console) hooks_.ais_console(line);
}

ConnectOutcome RecordingSession::connect(const RecordingOptions& o) {
  if (connected_) disconnect();
  tear_down();  // a connection never shares anything with an earlier one

  if (const auto refused = validate(o)) return *refused;
  if (const auto refused = lock_race(o)) return *refused;
  if (const auto refused = build_chains(o)) return *refused;
  const BindResult bound = bind(o);
  return report(o, bound);
}

std::optional<ConnectOutcome> RecordingSession::validate(const RecordingOptions& o) {
  const SourceCheck sources = check_sources(o.nmea_server, o.ais_server);
  if (!sources.ok) {
    if (sources.nmea_at_fault) {
      say_nmea(sources.message);
      return ConnectOutcome::InvalidNmeaAddress;
    }
    say_ais(sources.message);
    return ConnectOutcome::InvalidAisAddress;
  }
  // The race name becomes folder and file names: it must not be able to point elsewhere.
  if (const auto problem = typed_race_name_problem(o.race_name)) {
    say_nmea("❌ Invalid race name \"" + printable_race_name(o.race_name) + "\": " + *problem + ". Nothing was started.");
    return ConnectOutcome::InvalidRaceName;
  }
  nmea_ = sources.nmea;
  ais_ = sources.ais;
  shared_endpoint_ = sources.shared;
  race_id_->set_name(trim_blanks(o.race_name));
  race_id_->set_default(format_race_id(now_local()));
  name_refusal_said_.clear();
  busy_holder_pid_ = 0;
  return std::nullopt;
}

std::optional<ConnectOutcome> RecordingSession::lock_race(const RecordingOptions& o) {
  if (o.check_folder.empty()) return std::nullopt;  // nothing is written: nothing to guard
  RaceLock::Attempt attempt = RaceLock::acquire(path_manager_.get_boat_data_dir(), race_id_->current());
  if (attempt.busy) {
    busy_holder_pid_ = attempt.holder_pid;
    say_nmea(race_busy_message(race_id_->current(), attempt.holder_pid));
    return ConnectOutcome::RaceBusy;
  }
  if (!attempt.lock) {
    // Recording can still go on; only the guard against a second recorder is missing.
    say_nmea("⚠️ Race \"" + race_id_->current() + "\" cannot be locked against other recorders: " + attempt.error);
  }
  log_race_lock_ = std::move(attempt.lock);
  return std::nullopt;
}

void RecordingSession::open_raw_logs(const RecordingOptions& o) {
  // A name of blanks only is no name, for both logs as for the tables (which take the default
  // race id): the NMEA log would get the clock's name and the AIS log "   _ais.txt".
  const bool unnamed = trim_blanks(o.race_name).empty();
  nmea_logger_ = std::make_unique<NMEALoggerImpl>(
      path_manager_, unnamed ? std::nullopt : std::optional<std::string>(o.race_name));
  std::string ais_name;
  if (unnamed) {
    ais_name = nmea_logger_->filename();
    if (ais_name.size() >= 4 && ais_name.compare(ais_name.size() - 4, 4, ".txt") == 0) ais_name.resize(ais_name.size() - 4);
    ais_name += "_ais";
  } else {
    ais_name = o.race_name + "_ais";
  }
  ais_logger_ = std::make_unique<NMEALoggerImpl>(path_manager_, ais_name);
}

std::optional<ConnectOutcome> RecordingSession::build_chains(const RecordingOptions& o) {
  nmea_router_ = std::make_shared<MessageRouterImpl>();
  ais_router_ = std::make_shared<MessageRouterImpl>();
  WrapperContext nmea_ctx{hooks_.nmea_console, nullptr, {}, race_id_.get(), &nmea_counters_, live_.get()};
  WrapperContext ais_ctx{hooks_.ais_console, nullptr, {}, race_id_.get(), &ais_counters_, live_.get()};

  if (!o.check_folder.empty()) {
    try {
      open_raw_logs(o);
    } catch (const std::exception& e) {
      say_nmea(std::string("❌ Cannot open the raw log: ") + e.what() + ". Nothing was started.");
      tear_down();
      return ConnectOutcome::LogFailed;
    }
    boat_store_ = std::make_shared<ParquetBoatDataStorageImpl>(path_manager_);
    ais_store_ = std::make_shared<ParquetAISBoatDataStorageImpl>(path_manager_);
    nmea_ctx.logger = nmea_logger_.get();
    ais_ctx.logger = ais_logger_.get();
    nmea_ctx.stores = ChainStores{boat_store_.get(), nullptr, SavingRule::DataSavingSwitch};
    ais_ctx.stores = ChainStores{nullptr, ais_store_.get(), SavingRule::DataSavingSwitch};
  } else {
    // Nothing is logged or stored, but every message is still decoded for the live screens.
    say_nmea("⚠️ No folder selected. No data will be saved.");
    say_ais("⚠️ No folder selected. No data will be saved.");
  }
  start_performance();
  nmea_ctx.engine = engine_.get();
  nmea_ctx.sender = sender_.get();
  nmea_ctx.echo = echo_.get();
  nmea_ctx.own_echoes = &own_echoes_;
  nmea_router_->add_route("$", std::make_shared<CustomNMEAParser>(std::make_shared<NMEA1083ParserImpl>(), nmea_ctx,
                                                                  sail_config_manager_, hooks_.data_received));
  ais_router_->add_route("!", std::make_shared<CustomAISParser>(std::make_shared<AISParserImpl>(), ais_ctx));
  return std::nullopt;
}

void RecordingSession::start_performance() {
  using namespace performance;
  PerformanceSettings settings = PerformanceSettings::from_config(path_manager_.config());
  for (const std::string& m : settings.messages) say_nmea("⚠️ " + m);
  PerformanceEngine::PolarSource polar;
  if (polar_manager_) polar = polar_source_of(*polar_manager_);
  PerformanceEngine::ConfigurationSource configuration;
  if (sail_config_manager_) {
    configuration = [m = sail_config_manager_] { return m->get_active_configuration(); };
  }
  engine_ = std::make_unique<PerformanceEngine>(settings, std::move(polar), std::move(configuration));
  // Listener thread: the console hook hands the line over; the log is thread-safe.
  engine_->set_source_changed_callback([this](TwSource, TwSource now) {
    const std::string line = std::string("🌬️ True wind source: ") + std::string(tw_source_name(now));
    say_nmea(line);
    get_logger("recording.recording_session")->info("{}", line);
  });
  echo_.reset();
  sender_.reset();
  if (settings.output) {
    echo_ = std::make_shared<OwnEchoFilter>();
    try {
      sender_ = std::make_unique<PerformanceSender>(*settings.output, settings.talker, echo_);
      say_nmea("📤 Performance sentences sent to " + settings.output->host + ":" + std::to_string(settings.output->port));
    } catch (const std::exception& e) {
      say_nmea(std::string("⚠️ Performance sentences not sent: ") + e.what());
    }
  }
}

RecordingSession::BindResult RecordingSession::bind(const RecordingOptions& o) {
  const std::optional<std::string> folder =
      o.check_folder.empty() ? std::nullopt : std::optional<std::string>(o.check_folder);
  // One source read twice would share its data between two readers: two UDP sockets on one
  // address and port each get some of the datagrams, two connections to a multiplexer double
  // every line, two opens of a serial port split its bytes. One receiver then takes both
  // streams, and its router sends each to its own chain by the first character, as the two
  // routers would.
  if (shared_endpoint_) {
    for (const auto& parser : ais_router_->get_parsers()) nmea_router_->add_route("!", parser);
  }
  // A message no chain takes is lost; the first one of a connection is said, all are counted.
  const auto unrouted_reporter = [this](RecordingCounters& counters, bool on_nmea, std::string source) {
    return [this, &counters, on_nmea, source = std::move(source)](std::string_view message) {
      if (counters.unrouted.fetch_add(1, std::memory_order_relaxed) != 0) return;
      const std::string line = "⚠️ " + source + " received a message no stream here decodes (\"" +
                               printable_race_name(std::string(message.substr(0, 24))) +
                               "\"...): such messages are dropped and counted, not reported again";
      if (on_nmea) say_nmea(line);
      else say_ais(line);
    };
  };
  nmea_router_->on_unrouted(unrouted_reporter(nmea_counters_, true, "NMEA source " + nmea_.text()));
  ais_router_->on_unrouted(unrouted_reporter(ais_counters_, false, "AIS source " + ais_.text()));
  // What a TCP or serial source says when it goes or comes back reaches each stream it serves.
  StreamVoice nmea_voice{"NMEA", hooks_.nmea_console, nmea_logger_.get()};
  StreamVoice ais_voice{"AIS", hooks_.ais_console, ais_logger_.get()};
  std::vector<StreamVoice> nmea_voices{nmea_voice};
  if (shared_endpoint_) nmea_voices.push_back(ais_voice);
  nmea_receiver_ = make_receiver(nmea_, folder, nmea_router_, &path_manager_, source_event_reporter(nmea_voices),
                                 o.receive_buffer_bytes);
  if (!shared_endpoint_) {
    ais_receiver_ = make_receiver(ais_, folder, ais_router_, &path_manager_, source_event_reporter({ais_voice}),
                                  o.receive_buffer_bytes);
  }
  // Datagrams the system drops are lost without a trace in the logs: said on the console (at
  // most every few seconds while a flood lasts) and counted for the summary.
  const auto drop_reporter = [this](RecordingCounters& counters, bool on_nmea, std::string source) {
    return [this, &counters, on_nmea, source = std::move(source),
            said_at = std::chrono::steady_clock::time_point{}](std::uint64_t total) mutable {
      counters.dropped.store(total, std::memory_order_relaxed);
      const auto now = std::chrono::steady_clock::now();
      if (said_at != std::chrono::steady_clock::time_point{} && now - said_at < std::chrono::seconds(5)) return;
      said_at = now;
      const std::string line = "⚠️ " + source + ": " + std::to_string(total) +
                               " datagrams dropped by the system so far (they arrive faster than they are recorded)";
      if (on_nmea) say_nmea(line);
      else say_ais(line);
    };
  };
  if (auto* udp = dynamic_cast<UDPReceiverImpl*>(nmea_receiver_.get()))
    udp->set_drop_handler(drop_reporter(nmea_counters_, true, "NMEA source " + nmea_.text()));
  if (auto* udp = dynamic_cast<UDPReceiverImpl*>(ais_receiver_.get()))
    udp->set_drop_handler(drop_reporter(ais_counters_, false, "AIS source " + ais_.text()));
  // Another recorder of this program on the same UDP port would take part of its datagrams:
  // a port held by one is not bound (a plain other program on it is reported by the bind).
  const auto take_port = [this](const SourceAddress& s, bool on_nmea) {
    if (s.kind != SourceKind::Udp || s.port <= 0 || s.port > 65535) return true;
    const int port = static_cast<int>(s.port);
    PortLock::Attempt attempt = PortLock::acquire("udp", port);
    const auto say = [&](const std::string& line) { on_nmea ? say_nmea(line) : say_ais(line); };
    if (attempt.busy) {
      say(port_busy_message("UDP", port, attempt.holder_pid));
      return false;
    }
    if (!attempt.lock) say("⚠️ UDP port " + std::to_string(port) + " cannot be locked against other recorders: " + attempt.error);
    else port_locks_.push_back(std::move(attempt.lock));
    return true;
  };
  BindResult r;
  r.nmea = take_port(nmea_, true) && nmea_receiver_->connect();
  r.ais = shared_endpoint_ ? r.nmea : take_port(ais_, false) && ais_receiver_->connect();
  return r;
}

ConnectOutcome RecordingSession::report(const RecordingOptions& o, const BindResult& bound) {
  const std::string& p = o.protocol;
  // A stream source not there yet has said so already ("... source lost: ..., retrying").
  const ReceiverInterface* ais_receiver = shared_endpoint_ ? nmea_receiver_.get() : ais_receiver_.get();
  const bool nmea_up = bound.nmea && nmea_receiver_->is_source_up();
  const bool ais_up = bound.ais && ais_receiver->is_source_up();
  if (bound.nmea && bound.ais) {
    connected_ = true;
    if (nmea_up) say_nmea(connected_line("NMEA", nmea_, p));
    if (ais_up) say_ais(connected_line("AIS", ais_, p));
    if (nmea_logger_) {
      say_nmea("📝 Logging NMEA to " + nmea_logger_->filename());
      say_ais("📝 Logging AIS to " + ais_logger_->filename());
      say_nmea("📊 Parquet logging enabled");
      say_ais("📊 Parquet logging enabled");
    }
    if (hooks_.race_folder_active) {
      try {
        hooks_.race_folder_active(race_id_->current());
      } catch (const std::exception& e) {
        say_nmea(std::string("⚠️ Unable to set AIS race folder on AIS Manager: ") + e.what());
      }
    }
    return ConnectOutcome::Connected;
  }

  if (nmea_up) say_nmea(connected_line("NMEA", nmea_, p));
  else if (!bound.nmea) say_nmea(failed_line("NMEA", nmea_, p));
  if (ais_up) say_ais(connected_line("AIS", ais_, p));
  else if (!bound.ais) say_ais(failed_line("AIS", ais_, p));
  // A half connection would record one stream behind a red button, and a later Connect would
  // record it twice: take everything down again.
  tear_down();
  if (bound.nmea) return ConnectOutcome::NmeaOnly;
  if (bound.ais) return ConnectOutcome::AisOnly;
  return ConnectOutcome::NoneBound;
}

void RecordingSession::tear_down() {
  // Receivers first: once their listeners have ended nothing uses the logs or stores.
  if (nmea_receiver_) nmea_receiver_->disconnect();
  if (ais_receiver_) ais_receiver_->disconnect();
  nmea_receiver_.reset();
  ais_receiver_.reset();
  port_locks_.clear();  // the sockets are closed: another recorder may bind the ports
  if (nmea_logger_) nmea_logger_->close();
  if (ais_logger_) ais_logger_->close();
  if (boat_store_) boat_store_->close();
  if (ais_store_) ais_store_->close();
  nmea_router_.reset();
  ais_router_.reset();
  sender_.reset();
  engine_.reset();
  boat_store_.reset();
  ais_store_.reset();
  // Every row of the connection is written and the logs are closed: another recorder may take
  // the races.
  table_race_lock_.reset();
  log_race_lock_.reset();
  // The loggers stay readable (log paths) until the next connection.
}

void RecordingSession::set_race_name(const std::string& typed_name) {
  const std::string trimmed = trim_blanks(typed_name);
  if (!connected_) {
    race_id_->set_name(trimmed);  // checked at Connect
    return;
  }
  const std::string current = race_id_->current();
  // Said once per kind of refusal, however many keystrokes it lasts.
  auto refuse = [&](const std::string& kind, const std::string& line) {
    if (name_refusal_said_ != kind) say_nmea(line);
    name_refusal_said_ = kind;
  };
  // The raw logs are open already: only the trimmed name, which names the tables, matters now.
  if (race_name_problem(trimmed)) {
    refuse("unusable", "⚠️ Race name \"" + printable_race_name(typed_name) + "\" cannot be used; recording goes on as \"" +
           current + "\"");
    return;
  }
  const std::string next = trimmed.empty() ? race_id_->default_id() : trimmed;
  if (next == current) {
    race_id_->set_name(trimmed);
    name_refusal_said_.clear();
    return;
  }
  if (log_race_lock_) {
    if (next == log_race_lock_->race_id()) {
      table_race_lock_.reset();  // back to the race of the logs, which stays held anyway
    } else if (!table_race_lock_ || table_race_lock_->race_id() != next) {
      RaceLock::Attempt attempt = RaceLock::acquire(path_manager_.get_boat_data_dir(), next);
      if (attempt.busy) {
        refuse("busy " + next, "⚠️ Race \"" + next + "\" is being recorded by another program (pid " +
               std::to_string(attempt.holder_pid) + "); recording goes on as \"" + current + "\"");
        return;
      }
      if (!attempt.lock) {
        say_nmea("⚠️ Race \"" + next + "\" cannot be locked against other recorders: " + attempt.error);
      }
      table_race_lock_ = std::move(attempt.lock);
    }
  }
  race_id_->set_name(trimmed);
  name_refusal_said_.clear();
  say_nmea("📝 Race renamed to " + next);
}

void RecordingSession::disconnect() {
  if (!connected_) return;
  connected_ = false;
  tear_down();
  say_nmea("🔌 NMEA Disconnected.");
  say_ais("🔌 AIS Disconnected.");
}

int RecordingSession::nmea_local_port() const { return udp_local_port(nmea_receiver_.get()); }
int RecordingSession::ais_local_port() const {
  if (shared_endpoint_) return nmea_local_port();
  return udp_local_port(ais_receiver_.get());
}
std::string RecordingSession::nmea_log_path() const { return nmea_logger_ ? nmea_logger_->path() : std::string(); }
std::string RecordingSession::ais_log_path() const { return ais_logger_ ? ais_logger_->path() : std::string(); }

RecordingSummary summarize(const RecordingCounters& nmea, const RecordingCounters& ais) {
  RecordingSummary s;
  s.nmea_received = nmea.received;
  s.nmea_decoded = nmea.decoded;
  s.nmea_stored = nmea.stored;
  s.ais_received = ais.received;
  s.ais_decoded = ais.decoded;
  s.ais_stored = ais.stored;
  s.refused = nmea.refused + ais.refused;
  s.unrouted = nmea.unrouted + ais.unrouted;
  s.nmea_dropped = nmea.dropped;
  s.ais_dropped = ais.dropped;
  return s;
}

RecordingSummary RecordingSession::summary() const { return summarize(nmea_counters_, ais_counters_); }

}  // namespace skv
