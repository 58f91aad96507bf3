#pragma once
// The sail record of the inventory file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sails/sail_interface.h"

namespace skv {

class SailImpl : public SailInterface {
 public:
  // An empty or missing id is replaced by a fresh version-4 UUID; the type is lower-cased.
  SailImpl(std::string name, std::string sail_type, double area = 0.0, std::string manufacturer = {},
           std::optional<std::int64_t> year = std::nullopt, std::optional<std::string> id = std::nullopt);

  // Builds a record from one object of the inventory file. id, name and sail_type are required
  // (a null or empty id gets a fresh one); area 0.0, manufacturer "", year null and metadata {}
  // by default; usage from usage_seconds, else the older usage_hours x 3600, else 0.0. Throws
  // std::runtime_error naming the key on a missing required key or a value of the wrong type.
  static std::unique_ptr<SailImpl> from_dict(const Json& data);
  // The same, moving the texts and metadata out of the object instead of copying them; a refused
  // object is left whole.
  static std::unique_ptr<SailImpl> take_dict(Json& data);

  const std::string& id() const override { return id_; }
  const std::string& name() const override { return name_; }
  void set_name(std::string name) override { name_ = std::move(name); }
  const std::string& sail_type() const override { return sail_type_; }
  void set_sail_type(std::string sail_type) override { sail_type_ = std::move(sail_type); }
  double area() const override { return area_; }
  void set_area(double area) override { area_ = area; }
  const std::string& manufacturer() const override { return manufacturer_; }
  void set_manufacturer(std::string manufacturer) override { manufacturer_ = std::move(manufacturer); }
  std::optional<std::int64_t> year() const override { return year_; }
  void set_year(std::optional<std::int64_t> year) override { year_ = year; }
  double usage_seconds() const override { return usage_seconds_; }
  void set_usage_seconds(double seconds) override { usage_seconds_ = seconds; }
  const Json& metadata() const override { return metadata_; }
  Json& metadata() override { return metadata_; }

  Json to_dict() const override;

 private:
  std::string id_;
  std::string name_;
  std::string sail_type_;
  double area_ = 0.0;
  std::string manufacturer_;
  std::optional<std::int64_t> year_;
  double usage_seconds_ = 0.0;
  Json metadata_ = Json::object();
};

// The name lower-cased with every blank and hyphen turned into an underscore; it forms the
// remove_/install_ maneuver columns and the per-sail keys of the current sail data.
std::string sail_safe_name(const std::string& name);

}  // namespace skv
