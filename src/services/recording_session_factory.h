#pragma once
// Builds the recording sessions of one data folder: every session records through the
// program's path manager and sail configuration manager and publishes into the program's one
// live channel, so live listeners subscribe once and never follow sessions or folders.
//
// Thread affinity: create() on the owner's thread (GUI or CLI main).

#include <memory>

#include "recording/live_channel.h"
#include "recording/recording_session.h"

namespace skv {

class PathManagerInterface;
class PolarManagerInterface;
class SailConfigurationManagerInterface;

class RecordingSessionFactory {
 public:
  // paths must outlive every session created; sail_config_manager may be null (no maneuver flag).
  // polar_manager: the live performance engine's targets; may be null.
  RecordingSessionFactory(std::shared_ptr<PathManagerInterface> paths,
                          std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager,
                          std::shared_ptr<LiveChannel> live, std::shared_ptr<PolarManagerInterface> polar_manager = nullptr)
      : paths_(std::move(paths)),
        sail_config_manager_(std::move(sail_config_manager)),
        live_(std::move(live)),
        polar_manager_(std::move(polar_manager)) {}

  std::unique_ptr<RecordingSession> create(RecordingHooks hooks) const {
    return std::make_unique<RecordingSession>(*paths_, sail_config_manager_.get(), std::move(hooks), live_,
                                              polar_manager_.get());
  }
  const std::shared_ptr<LiveChannel>& live() const { return live_; }
  const std::shared_ptr<PathManagerInterface>& paths() const { return paths_; }

 private:
  std::shared_ptr<PathManagerInterface> paths_;
  std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager_;
  std::shared_ptr<LiveChannel> live_;
  std::shared_ptr<PolarManagerInterface> polar_manager_;
};

}  // namespace skv
