#pragma once
// The tank record of the ballast inventory file.

#include <memory>
#include <optional>
#include <string>

#include "ballast/ballast_interface.h"

namespace skv {

class BallastImpl : public BallastInterface {
 public:
  // A negative capacity becomes 0; the volume is clamped to [0, capacity]; the position is
  // lower-cased; an empty or missing id gets a fresh version-4 UUID; the state is computed.
  explicit BallastImpl(std::string name, double capacity = 0.0, double current_volume = 0.0, std::string position = {},
                       std::optional<std::string> id = std::nullopt);

  // Builds a tank from one object of the inventory file: id and name required; capacity and
  // current_volume default to 0.0 (numbers or numeric texts); position ""; metadata {}; a stored
  // state is kept as it is. Throws std::runtime_error naming the key on a bad value.
  static std::unique_ptr<BallastImpl> from_dict(const Json& data);

  const std::string& id() const override { return id_; }
  const std::string& name() const override { return name_; }
  void set_name(std::string name) override { name_ = std::move(name); }
  double capacity() const override { return capacity_; }
  double current_volume() const override { return current_volume_; }
  const std::string& position() const override { return position_; }
  void set_position(std::string position) override { position_ = std::move(position); }
  const std::string& state() const override { return state_; }
  void set_state(std::string state) override { state_ = std::move(state); }
  const Json& metadata() const override { return metadata_; }
  Json& metadata() override { return metadata_; }

  double full(double amount) override;
  double empty(double amount) override;
  double set_volume(double volume) override;
  double get_full_percentage() const override;

  // Sets the capacity (at least 0) and lowers the volume to it when above; recomputes the state.
  void set_capacity(double capacity);

  Json to_dict() const override;

 private:
  void update_state();

  std::string id_;
  std::string name_;
  double capacity_ = 0.0;
  double current_volume_ = 0.0;
  std::string position_;
  std::string state_;
  Json metadata_ = Json::object();
};

// A JSON number, or a text holding one, as a finite real; throws std::runtime_error naming the
// key otherwise.
double ballast_number(const Json& v, const char* key);

}  // namespace skv
