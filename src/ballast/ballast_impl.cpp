/*
 * Holds one ballast tank's volume within [0, capacity] and derives its state text from the two
 * values after each volume change. Amounts and volumes that are NaN, infinite or negative are
 * treated as zero instead of failing. from_dict reads a tank from the inventory file and to_dict
 * writes it back. ballast_number parses numeric fields, which may be given as JSON numbers or
 * numeric text, and it throws a runtime_error naming the key when a field cannot be read.
 */
#include "ballast/ballast_impl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/json_fields.h"
#include "core/text_case.h"
#include "core/uuid.h"

namespace skv {

namespace {

// NaN would slip through every clamp below; an unusable amount means "no change".
double non_negative(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

}  // namespace

// Surrounding blanks are allowed, so " 12.5 " gives 12.5. Text with no digits, trailing characters
// as in "12 L", or a value overflowing a double throws an error.
double ballast_number(const Json& v, const char* key) {
  double d = 0.0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    const char* begin = s.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    char* end = nullptr;
    errno = 0;
    d = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (end == begin || end == nullptr || *end != '\0' || errno == ERANGE)
      throw std::runtime_error(std::string("could not convert '") + key + "' to a number: '" + s + "'");
  } else {
    throw std::runtime_error(std::string("'") + key + "' must be a number, not " + v.type_name());
  }
  // strtod accepts "inf" and "nan", so those texts are rejected here instead.
  if (!std::isfinite(d)) throw std::runtime_error(std::string("'") + key + "' must be a finite number");
  return d;
}

// current_volume_ is clamped against capacity_, which relies on capacity_ being declared, and so
// initialised, before it in the class.
BallastImpl::BallastImpl(std::string name, double capacity, double current_volume, std::string position,
                         std::optional<std::string> id)
    : id_(id && !id->empty() ? std::move(*id) : uuid4()),
      name_(std::move(name)),
      capacity_(non_negative(capacity)),
      current_volume_(std::clamp(std::isfinite(current_volume) ? current_volume : 0.0, 0.0, capacity_)),
      position_(to_lower_text(position)) {
  update_state();
}

std::unique_ptr<BallastImpl> BallastImpl::from_dict(const Json& data) {
  if (!data.is_object()) throw std::runtime_error(std::string("a ballast must be a JSON object, not ") + data.type_name());
  using json_fields::required;
  // The id key must be present, but a null or empty id gets a fresh UUID from the constructor.
  const Json& id_value = required(data, "id");
  std::optional<std::string> id;
  if (!id_value.is_null()) {
    if (!id_value.is_string()) throw std::runtime_error(std::string("'id' must be a string, not ") + id_value.type_name());
    id = id_value.get<std::string>();
  }
  std::string name = json_fields::text(required(data, "name"), "name");

  double capacity = 0.0, volume = 0.0;
  if (auto it = data.find("capacity"); it != data.end()) capacity = ballast_number(*it, "capacity");
  if (auto it = data.find("current_volume"); it != data.end()) volume = ballast_number(*it, "current_volume");
  std::string position;
  if (auto it = data.find("position"); it != data.end()) position = json_fields::text(*it, "position");
  auto tank = std::make_unique<BallastImpl>(std::move(name), capacity, volume, std::move(position), std::move(id));
  // This runs after construction, so a stored state replaces the computed one until the next
  // volume operation.
  if (auto it = data.find("state"); it != data.end()) tank->state_ = json_fields::text(*it, "state");
  if (auto it = data.find("metadata"); it != data.end()) tank->metadata_ = json_fields::object(*it, "metadata");
  return tank;
}

double BallastImpl::full(double amount) {
  // With capacity 100 and volume 90, full(30) gives min(120, 100) = 100, and the state becomes
  // "full".
  current_volume_ = std::min(current_volume_ + non_negative(amount), capacity_);
  update_state();
  return current_volume_;
}

double BallastImpl::empty(double amount) {
  current_volume_ = std::max(current_volume_ - non_negative(amount), 0.0);
  update_state();
  return current_volume_;
}

double BallastImpl::set_volume(double volume) {
  // A NaN volume becomes 0; std::clamp alone would pass NaN through.
  current_volume_ = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, capacity_);
  update_state();
  return current_volume_;
}

void BallastImpl::set_capacity(double capacity) {
  capacity_ = non_negative(capacity);
  // The state is recomputed afterwards, so lowering the capacity to the current volume makes the
  // tank "full".
  if (current_volume_ > capacity_) current_volume_ = capacity_;
  update_state();
}

double BallastImpl::get_full_percentage() const {
  // This avoids dividing by zero. Otherwise a volume of 25 in a capacity of 200 gives 12.5.
  if (capacity_ == 0.0) return 0.0;
  return current_volume_ / capacity_ * 100.0;
}

void BallastImpl::update_state() {
  // Zero is tested first, so a tank of capacity 0 reads "empty" rather than "full". The
  // comparisons are exact, which holds because both values only come from the clamps above.
  if (current_volume_ == 0.0)
    state_ = "empty";
  else if (current_volume_ == capacity_)
    state_ = "full";
  else
    state_ = "partial";
}

Json BallastImpl::to_dict() const {
  Json j = Json::object();
  j["id"] = id_;
  j["name"] = name_;
  j["capacity"] = capacity_;
  j["current_volume"] = current_volume_;
  j["position"] = position_;
  j["state"] = state_;
  // metadata() returns a writable reference that could hold a non-object, so such a value is
  // written as {} to keep the file's shape.
  j["metadata"] = metadata_.is_object() ? metadata_ : Json::object();
  return j;
}

}  // namespace skv
