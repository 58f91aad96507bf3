/*
 * Builds sail records from inventory JSON and writes them back. take_dict checks every field
 * before it moves any text out, and from_dict runs it on a copy. to_dict writes the same eight
 * keys, with usage always in seconds.
 */
#include "sails/sail_impl.h"

#include "core/uuid.h"
#include "core/json_fields.h"
#include "core/text_case.h"

namespace skv {

// A present, non-empty id is moved in; a null or empty one is replaced by uuid4(), so every record
// has an id.
SailImpl::SailImpl(std::string name, std::string sail_type, double area, std::string manufacturer,
                   std::optional<std::int64_t> year, std::optional<std::string> id)
    : id_(id && !id->empty() ? std::move(*id) : uuid4()),
      name_(std::move(name)),
      sail_type_(to_lower_text(sail_type)),
      area_(area),
      manufacturer_(std::move(manufacturer)),
      year_(year) {}

std::unique_ptr<SailImpl> SailImpl::from_dict(const Json& data) {
  // take_dict moves strings out of its argument, so working on this copy leaves the caller's
  // object untouched.
  Json own = data;
  return take_dict(own);
}

std::unique_ptr<SailImpl> SailImpl::take_dict(Json& data) {
  using namespace json_fields;
  // Everything is checked, in the order of the fields, before anything is taken out.
  if (!data.is_object()) throw std::runtime_error(std::string("a sail must be a JSON object, not ") + data.type_name());
  const Json& id_value = required(data, "id");
  if (!id_value.is_null()) text_ref(id_value, "id");
  text_ref(required(data, "name"), "name");
  text_ref(required(data, "sail_type"), "sail_type");
  double area = 0.0;
  if (auto it = data.find("area"); it != data.end()) area = real(*it, "area");
  const auto maker = data.find("manufacturer");
  if (maker != data.end()) text_ref(*maker, "manufacturer");
  std::optional<std::int64_t> year;
  if (auto it = data.find("year"); it != data.end()) year = optional_integer(*it, "year");
  // Older files counted usage in hours; the hours are converted once and never written again.
  double usage = 0.0;
  // When both keys exist, usage_seconds is used. usage_hours 1.5 alone gives 5400.0 seconds.
  if (auto it = data.find("usage_seconds"); it != data.end()) {
    usage = real(*it, "usage_seconds");
  } else if (auto h = data.find("usage_hours"); h != data.end()) {
    usage = real(*h, "usage_hours") * 3600.0;
  }
  const auto metadata = data.find("metadata");
  if (metadata != data.end()) object_ref(*metadata, "metadata");

  // The checks above make this valid: each key taken here was found and confirmed a string, so
  // find does not return end and get_ref does not throw. Moving string contents leaves the
  // iterators maker and metadata usable.
  const auto take = [&data](const char* key) { return std::move(data.find(key)->get_ref<std::string&>()); };
  std::optional<std::string> id;
  if (!id_value.is_null()) id = take("id");
  auto sail = std::make_unique<SailImpl>(take("name"), take("sail_type"), area,
                                         maker != data.end() ? take("manufacturer") : std::string(), year, std::move(id));
  sail->usage_seconds_ = usage;
  if (metadata != data.end()) sail->metadata_ = std::move(*metadata);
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
  // The mutable metadata() lets a holder replace the object with another JSON type; such a value
  // is written as an empty object.
  j["metadata"] = metadata_.is_object() ? metadata_ : Json::object();
  return j;
}

// If to_lower_text lower-cases ASCII, "Jib 2-Heavy" becomes "jib_2_heavy"; characters other than
// blanks and hyphens pass through unchanged.
std::string sail_safe_name(const std::string& name) {
  std::string s = to_lower_text(name);
  for (char& c : s)
    if (c == ' ' || c == '-') c = '_';
  return s;
}

}  // namespace skv
