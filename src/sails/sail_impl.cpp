#include "sails/sail_impl.h"

#include "core/uuid.h"
#include "core/json_fields.h"
#include "core/text_case.h"

namespace skv {

SailImpl::SailImpl(std::string name, std::string sail_type, double area, std::string manufacturer,
                   std::optional<std::int64_t> year, std::optional<std::string> id)
    : id_(id && !id->empty() ? std::move(*id) : uuid4()),
      name_(std::move(name)),
      sail_type_(to_lower_text(sail_type)),
      area_(area),
      manufacturer_(std::move(manufacturer)),
      year_(year) {}

std::unique_ptr<SailImpl> SailImpl::from_dict(const Json& data) {
  using namespace json_fields;
  if (!data.is_object()) throw std::runtime_error(std::string("a sail must be a JSON object, not ") + data.type_name());
  const Json& id_value = required(data, "id");
  std::optional<std::string> id;
  if (!id_value.is_null()) id = text(id_value, "id");
  std::string name = text(required(data, "name"), "name");
  std::string sail_type = text(required(data, "sail_type"), "sail_type");

  double area = 0.0;
  if (auto it = data.find("area"); it != data.end()) area = real(*it, "area");
  std::string manufacturer;
  if (auto it = data.find("manufacturer"); it != data.end()) manufacturer = text(*it, "manufacturer");
  std::optional<std::int64_t> year;
  if (auto it = data.find("year"); it != data.end()) year = optional_integer(*it, "year");

  auto sail = std::make_unique<SailImpl>(std::move(name), std::move(sail_type), area, std::move(manufacturer), year,
                                         std::move(id));
  // Older files counted usage in hours; the hours are converted once and never written again.
  if (auto it = data.find("usage_seconds"); it != data.end()) {
    sail->usage_seconds_ = real(*it, "usage_seconds");
  } else if (auto h = data.find("usage_hours"); h != data.end()) {
    sail->usage_seconds_ = real(*h, "usage_hours") * 3600.0;
  }
  if (auto it = data.find("metadata"); it != data.end()) sail->metadata_ = object(*it, "metadata");
  return sail;
}

Json SailImpl::to_dict() const {
  Json j = Json::object();
  j["id"] = id_;
  j["name"] = name_;
  j["sail_type"] = sail_type_;
  j["area"] = area_;
  j["manufacturer"] = manufacturer_;
  j["year"] = year_ ? Json(*year_) : Json(nullptr);
  j["usage_seconds"] = usage_seconds_;
  j["metadata"] = metadata_.is_object() ? metadata_ : Json::object();
  return j;
}

std::string sail_safe_name(const std::string& name) {
  std::string s = to_lower_text(name);
  for (char& c : s)
    if (c == ' ' || c == '-') c = '_';
  return s;
}

}  // namespace skv
