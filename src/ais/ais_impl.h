#pragma once

#include <memory>
#include <string>

#include "ais/ais_interface.h"

namespace skv {

class AISImpl : public AISInterface {
 public:
  // An empty id means: a fresh random UUID.
  AISImpl(Json mmsi, std::string vessel_name, std::string id = {});

  // From the object form of to_dict: id, mmsi and vessel_name required, metadata optional.
  // A null id gets a fresh UUID. Throws std::runtime_error naming what is wrong.
  static std::unique_ptr<AISImpl> from_dict(const Json& object);
  // The same, moving the values out of the object instead of copying them; a refused object is
  // left whole.
  static std::unique_ptr<AISImpl> take_dict(Json& object);

  const std::string& id() const override { return id_; }
  const Json& mmsi() const override { return mmsi_; }
  void set_mmsi(Json mmsi) override { mmsi_ = std::move(mmsi); }
  const std::string& vessel_name() const override { return vessel_name_; }
  void set_vessel_name(std::string name) override { vessel_name_ = std::move(name); }
  const Json& metadata() const override { return metadata_; }
  Json& metadata() override { return metadata_; }
  Json to_dict() const override;

 private:
  std::string id_;
  Json mmsi_;
  std::string vessel_name_;
  Json metadata_ = Json::object();
};

}  // namespace skv
