/*
 * A serializer that records instead of serializing: the four value operations append their name,
 * descriptor and value to calls and answer answer, while strings are kept by member name in
 * members so that a read gives back what was written. A non-zero string_failure makes both string
 * operations answer it.
 */
#include "tollenhost/recording_serializer.h"

#include <cstring>

namespace tollenhost {

namespace {

constexpr tollen::error_t not_found = static_cast<tollen::error_t>(0x8000004Cu);
constexpr tollen::error_t buffer_too_small = static_cast<tollen::error_t>(0x80000044u);

RecordingSerializer& Self(tollen::Serializer* serializer) { return *static_cast<RecordingSerializer*>(serializer); }

// Each name array gives a separate instantiation, so the four table slots are distinct functions
// that log distinct names.
template <const char* Name>
tollen::error_t Record(tollen::Serializer* serializer, const void* descriptor, void* value) {
  RecordingSerializer& self = Self(serializer);
  self.calls.push_back({Name, descriptor, value});
  return self.answer;
}

constexpr char begin_value[] = "BeginValue";
constexpr char end_value[] = "EndValue";
constexpr char skip_value[] = "SkipValue";
constexpr char compare_value[] = "CompareValue";

tollen::error_t WriteString(tollen::Serializer* serializer, const char* member, const char* text) {
  RecordingSerializer& self = Self(serializer);
  if (self.string_failure != 0) return self.string_failure;
  self.members[member] = text;
  return 0;
}

tollen::error_t ReadString(tollen::Serializer* serializer, const char* member, char* buffer, uint32_t size,
                           uint32_t* needed) {
  RecordingSerializer& self = Self(serializer);
  if (self.string_failure != 0) return self.string_failure;
  const auto found = self.members.find(member);
  if (found == self.members.end()) return not_found;
  const std::string& text = found->second;
  *needed = static_cast<uint32_t>(text.size() + 1);
  // needed is set before this check: for stored "abc" and size 3 the caller gets 0x80000044 with
  // needed 4 and nothing copied.
  if (text.size() + 1 > size) return buffer_too_small;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

constexpr tollen::SerializerTable recording_table = {Record<begin_value>,   Record<end_value>, Record<skip_value>,
                                                     Record<compare_value>, WriteString,       ReadString};

}  // namespace

RecordingSerializer::RecordingSerializer() : tollen::Serializer{&recording_table} {}

}  // namespace tollenhost
