#include "settings_listing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

using Json = nlohmann::json;

constexpr std::string_view policy_value = "QXPOLV_Val";
constexpr std::string_view policy_mandatory = "QXPOLV_Mnd";
constexpr std::string_view policy_locked = "QXPOLV_ValLck";

// Writes each member of the root object twice as the parser goes: in full and as listed,
// where an array past its shown elements writes nothing but its count at its end.
class Lister final : public nlohmann::json_sax<Json> {
 public:
  Lister(std::size_t elements_shown, bool whole) : elements_shown_(elements_shown), whole_(whole) {}

  bool null() override { return Scalar("null"); }
  bool boolean(bool value) override {
    // A policy value's flags are read where they stand, directly in the member's object.
    if (open_.size() == 2 && !open_.back().array) {
      if (inner_key_ == policy_mandatory) mandatory_ = value;
      if (inner_key_ == policy_locked) locked_ = value;
    }
    return Scalar(value ? "true" : "false");
  }
  bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& text) override { return Scalar(text); }
  bool string(string_t& value) override { return Scalar(Quoted(value)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return Open(false, "{"); }
  bool end_object() override { return Close("}"); }
  bool start_array(std::size_t) override { return Open(true, "["); }
  bool end_array() override { return Close("]"); }

  bool key(string_t& name) override {
    if (open_.size() == 1) {
      member_ = ListedMember{name, {}, {}};
      mandatory_ = locked_ = false;
      value_shown_.reset();
      return true;
    }
    Frame& frame = open_.back();
    Put(frame.count++ == 0 ? "" : ",");
    Put(Quoted(name));
    Put(":");
    if (open_.size() == 2) {
      inner_key_ = name;
      if (inner_key_ == policy_value) value_start_ = member_.shown.size();
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    throw std::runtime_error("byte " + std::to_string(position) + ": " + error.what());
  }

  std::vector<ListedMember> take() { return std::move(members_); }

 private:
  // Most texts need no escapes; the others are quoted as the library quotes them.
  static std::string Quoted(const std::string& text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x7F;
    });
    if (!plain) return Json(text).dump();
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
  }

  struct Frame {
    bool array;
    std::size_t count = 0;
  };

  // Before a value: an array's separator, and from the first hidden element on, nothing.
  void Element() {
    if (open_.empty() || !open_.back().array) return;
    Frame& frame = open_.back();
    if (frame.count == elements_shown_ && !hidden_from_) hidden_from_ = open_.size();
    Put(frame.count++ == 0 ? "" : ",");
  }

  void Put(std::string_view text) {
    if (whole_) member_.whole += text;
    if (!hidden_from_) member_.shown += text;
  }

  bool Scalar(std::string_view text) {
    if (open_.empty()) throw std::runtime_error("the settings are no object");
    Element();
    Put(text);
    return Done();
  }

  bool Open(bool array, std::string_view text) {
    if (open_.empty()) {
      if (array) throw std::runtime_error("the settings are no object");
      open_.push_back(Frame{false});
      return true;
    }
    Element();
    Put(text);
    open_.push_back(Frame{array});
    return true;
  }

  bool Close(std::string_view text) {
    if (open_.size() == 1) {
      open_.pop_back();
      return true;
    }
    const Frame frame = open_.back();
    if (hidden_from_ == open_.size()) {
      hidden_from_.reset();
      member_.shown += ",... " + std::to_string(frame.count) + " elements";
    }
    open_.pop_back();
    Put(text);
    return Done();
  }

  // After a whole value: the end of a policy value's value, or of a member.
  bool Done() {
    if (open_.size() == 2 && !open_.back().array && value_start_)
      value_shown_ = member_.shown.substr(*std::exchange(value_start_, std::nullopt));
    if (open_.size() != 1) return true;
    if (value_shown_)
      member_.shown = *value_shown_ + "  mandatory " + (mandatory_ ? "yes" : "no") + ", locked " + (locked_ ? "yes" : "no");
    members_.push_back(std::move(member_));
    return true;
  }

  const std::size_t elements_shown_;
  const bool whole_;
  std::vector<Frame> open_;
  // Depth of the array whose hidden elements are being passed over.
  std::optional<std::size_t> hidden_from_;
  // The last member name read directly in a member's object.
  std::string inner_key_;
  ListedMember member_;
  std::optional<std::size_t> value_start_;
  std::optional<std::string> value_shown_;
  bool mandatory_ = false;
  bool locked_ = false;
  std::vector<ListedMember> members_;
};

}  // namespace

std::vector<ListedMember> ListMembers(std::string_view text, std::size_t elements_shown, bool whole) {
  Lister lister(elements_shown, whole);
  Json::sax_parse(text.begin(), text.end(), &lister);
  return lister.take();
}
