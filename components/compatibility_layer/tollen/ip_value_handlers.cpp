/*
 * Provides handler tables for three serializable IP values: a bare IPv4 word, an IPv6 value of
 * four 32-bit words, and a tagged value holding nothing, IPv4 or IPv6. Each table passes the
 * generic entries to the serializer's own table and refuses one operation. Its binary entries use
 * little-endian words, with a kind byte first for the tagged form. Its text entries read and write
 * a string member "value" through the parsers and formatters of ip_text. Entries that can throw
 * run inside Guarded, so they always return an error code instead.
 */
#include "components/compatibility_layer/tollen/ip_value_handlers.h"

#include <cstring>
#include <string_view>

#include "components/compatibility_layer/tollen/ip_text.h"
#include "components/compatibility_layer/tollen/vector.h"
#include "qor/exception/handle_exception.h"

namespace tq {

namespace {

using tollen::BinaryReader;
using tollen::error_t;
using tollen::Serializer;

constexpr error_t ok = 0;
constexpr error_t unsupported_operation = 2;
constexpr error_t unexpected_kind = static_cast<error_t>(0x80000042u);
constexpr error_t not_enough_data = static_cast<error_t>(0x8000005Cu);
constexpr error_t not_an_address = static_cast<error_t>(0x8000004Bu);
constexpr error_t buffer_too_small = static_cast<error_t>(0x80000044u);

constexpr char value_member[] = "value";
constexpr uint32_t kind_none = 0;
constexpr uint32_t kind_ipv4 = 4;
constexpr uint32_t kind_ipv6 = 6;
// Room for the longest IPv6 text, with a dotted tail.
constexpr uint32_t text_room = 64;

// The catch-all of the framework: nothing escapes a handler, and nothing is traced.
template <typename Call>
error_t Guarded(Call&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return static_cast<error_t>(qor::HandleCurrentException(nullptr, ""));
  }
}

// Low byte first. For example, 0x0A000001 is stored as 01 00 00 0A, and LoadWord reverses this
// exactly.
void StoreWord(uint8_t* bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}
uint32_t LoadWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Reads the 16-byte layout of ParseIpV6Text as four little-endian words. Bytes and words therefore
// convert both ways without any loss.
void ToBytes(const uint32_t (&words)[4], uint8_t (&bytes)[16]) {
  for (int i = 0; i < 4; ++i) StoreWord(bytes + 4 * i, words[i]);
}
void FromBytes(const uint8_t (&bytes)[16], uint32_t (&words)[4]) {
  for (int i = 0; i < 4; ++i) words[i] = LoadWord(bytes + 4 * i);
}

// A resize failure is returned as the error. Otherwise the blob ends up holding exactly `count`
// bytes.
error_t Replace(cVector<uint8_t>& blob, const uint8_t* bytes, uint32_t count) {
  if (const qor::result_t result = blob.resize(count); qor::failed(result)) return static_cast<error_t>(result);
  std::memcpy(blob.begin(), bytes, count);
  return ok;
}

// Takes `count` bytes at the read position, or none when fewer are left.
const uint8_t* Take(BinaryReader& reader, uint32_t count) {
  // The check is written as a subtraction so that `position + count` cannot overflow. It relies on
  // `position` never exceeding `size`.
  if (reader.size - reader.position < count) return nullptr;
  const uint8_t* bytes = reader.data + reader.position;
  reader.position += count;
  return bytes;
}

bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An IPv6 text, bracketed when a port follows; the zone and the port are accepted and not kept.
bool ParseIpV6(std::string_view text, uint32_t (&words)[4]) {
  std::string_view address = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // An opening bracket without a closing one is rejected.
    if (close == std::string_view::npos) return false;
    address = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    // After ']' there may only be nothing or ':' followed by decimal digits, as in "[::1]:8080".
    // "[::1]:" fails, because an empty port is not decimal.
    if (!rest.empty() && (rest.front() != ':' || !IsDecimal(rest.substr(1)))) return false;
  }
  char terminated[text_room];
  // Text of 64 characters or more is rejected before the copy, which leaves room for the
  // terminator.
  if (address.size() >= sizeof terminated) return false;
  address.copy(terminated, address.size());
  terminated[address.size()] = '\0';
  uint8_t bytes[16] = {};
  char zone[16] = {};
  // The zone filled here is discarded, and `words` are written only on success.
  if (!ParseIpV6Text(terminated, bytes, zone)) return false;
  FromBytes(bytes, words);
  return true;
}

// Decimal parts only: the product's parser would also take octal and hexadecimal parts.
bool IsDottedDecimal(const char* text) {
  for (; *text != '\0'; ++text)
    if (*text != '.' && (*text < '0' || *text > '9')) return false;
  return true;
}

// An IPv6 group has at most four hex digits, so the first colon falls within five characters, or
// six with a leading bracket. An IPv4 text has no colon at all.
bool HasColonInPrefix(const char* text) {
  constexpr int prefix = 6;
  for (int i = 0; i < prefix && text[i] != '\0'; ++i)
    if (text[i] == ':') return true;
  return false;
}

uint32_t FormatIpV6(const uint32_t (&words)[4], char* buffer, uint32_t size) {
  uint8_t bytes[16];
  ToBytes(words, bytes);
  // Text always uses ZeroRun::first, so the first run of two or more zero groups is compressed.
  return FormatIpV6Text(bytes, buffer, size, ZeroRun::first);
}

// The string member "value": written from the formatted text, read into a text to parse.
error_t WriteValueText(Serializer* serializer, const char* text) {
  return serializer->table->WriteString(serializer, value_member, text);
}
template <typename Parse>
error_t ReadValueText(Serializer* serializer, Parse&& parse) {
  char text[text_room];
  uint32_t needed = 0;
  const error_t read = serializer->table->ReadString(serializer, value_member, text, sizeof text, &needed);
  if (read == buffer_too_small) return not_an_address;  // no address text is that long
  // Only negative codes stop the read. Any other code goes on to parse the text.
  if (read < 0) return read;
  return parse(text);
}

// The entries every table shares.
error_t BeginValue(Serializer* s, const void* d, void* v) { return s->table->BeginValue(s, d, v); }
error_t EndValue(Serializer* s, const void* d, void* v) { return s->table->EndValue(s, d, v); }
error_t SkipValue(Serializer* s, const void* d, void* v) { return s->table->SkipValue(s, d, v); }
error_t CompareValue(Serializer* s, const void* d, void* v) { return s->table->CompareValue(s, d, v); }
// Fills the fifth slot of every table, so that operation always answers unsupported_operation.
error_t Unsupported(Serializer*, const void*, void*) { return unsupported_operation; }

// Reads four bytes as a little-endian word, and fails without writing when fewer remain.
error_t ReadIpV4Binary(BinaryReader* reader, void* value) {
  const uint8_t* bytes = Take(*reader, 4);
  if (bytes == nullptr) return not_enough_data;
  *static_cast<uint32_t*>(value) = LoadWord(bytes);
  return ok;
}
error_t WriteIpV4Binary(const void* value, cVector<uint8_t>* blob) {
  return Guarded([&] {
    uint8_t bytes[4];
    StoreWord(bytes, *static_cast<const uint32_t*>(value));
    return Replace(*blob, bytes, sizeof bytes);
  });
}
// `value` is written only when the text parses. A text that does not parse returns not_an_address
// and leaves it unchanged.
error_t ReadIpV4Text(Serializer* serializer, void* value) {
  return Guarded([&] {
    return ReadValueText(serializer,
                         [&](const char* text) { return ParseIpV4ValueText(text, *static_cast<uint32_t*>(value)); });
  });
}
error_t WriteIpV4Text(Serializer* serializer, const void* value) {
  return Guarded([&] {
    char text[text_room];
    FormatIpV4Text(*static_cast<const uint32_t*>(value), text, sizeof text);
    return WriteValueText(serializer, text);
  });
}

error_t ReadIpV6Binary(BinaryReader* reader, void* value) {
  const uint8_t* bytes = Take(*reader, 16);
  if (bytes == nullptr) return not_enough_data;
  for (int i = 0; i < 4; ++i) static_cast<IpV6Value*>(value)->words[i] = LoadWord(bytes + 4 * i);
  return ok;
}
error_t WriteIpV6Binary(const void* value, cVector<uint8_t>* blob) {
  return Guarded([&] {
    uint8_t bytes[16];
    ToBytes(static_cast<const IpV6Value*>(value)->words, bytes);
    return Replace(*blob, bytes, sizeof bytes);
  });
}
error_t ReadIpV6Text(Serializer* serializer, void* value) {
  return Guarded([&] {
    return ReadValueText(serializer, [&](const char* text) {
      return ParseIpV6ValueText(text, *static_cast<IpV6Value*>(value));
    });
  });
}
error_t WriteIpV6Text(Serializer* serializer, const void* value) {
  return Guarded([&] {
    char text[text_room];
    FormatIpV6(static_cast<const IpV6Value*>(value)->words, text, sizeof text);
    return WriteValueText(serializer, text);
  });
}

// Reads a kind byte followed by 0, 4 or 16 bytes. The value is built in `read` and copied only
// once every byte has arrived, so short input or an unknown kind leaves the caller's value
// unchanged.
error_t ReadIpBinary(BinaryReader* reader, void* value) {
  IpValue& ip = *static_cast<IpValue*>(value);
  const uint8_t* kind = Take(*reader, 1);
  if (kind == nullptr) return not_enough_data;
  IpValue read{};
  if (*kind == kind_ipv4) {
    const uint8_t* bytes = Take(*reader, 4);
    if (bytes == nullptr) return not_enough_data;
    read.words[0] = LoadWord(bytes);
  } else if (*kind == kind_ipv6) {
    const uint8_t* bytes = Take(*reader, 16);
    if (bytes == nullptr) return not_enough_data;
    for (int i = 0; i < 4; ++i) read.words[i] = LoadWord(bytes + 4 * i);
  } else if (*kind != kind_none) {
    return unexpected_kind;
  }
  read.kind = *kind;
  ip = read;
  return ok;
}
error_t WriteIpBinary(const void* value, cVector<uint8_t>* blob) {
  return Guarded([&] {
    const IpValue& ip = *static_cast<const IpValue*>(value);
    // The zero-filled buffer starts with the kind byte, and the address bytes follow from offset
    // 1.
    uint8_t bytes[17] = {static_cast<uint8_t>(ip.kind)};
    switch (ip.kind) {
      case kind_none:
        return Replace(*blob, bytes, 1);
      case kind_ipv4:
        StoreWord(bytes + 1, ip.words[0]);
        return Replace(*blob, bytes, 5);
      case kind_ipv6:
        for (int i = 0; i < 4; ++i) StoreWord(bytes + 1 + 4 * i, ip.words[i]);
        return Replace(*blob, bytes, 17);
      default:
        // An unknown kind writes nothing to the blob.
        return unexpected_kind;
    }
  });
}
error_t ReadIpText(Serializer* serializer, void* value) {
  return Guarded([&] {
    return ReadValueText(serializer,
                         [&](const char* text) { return ParseIpValueText(text, *static_cast<IpValue*>(value)); });
  });
}
error_t WriteIpText(Serializer* serializer, const void* value) {
  return Guarded([&] {
    char text[text_room];
    FormatIpValueText(*static_cast<const IpValue*>(value), text, sizeof text);
    return WriteValueText(serializer, text);
  });
}

}  // namespace

// Table entries are matched by position. The three tables differ only in their last four entries:
// binary read and write, then text read and write.
const tollen::ValueHandlerTable ipv4_value_handlers = {BeginValue,     EndValue,        SkipValue,
                                                       CompareValue,   Unsupported,     ReadIpV4Binary,
                                                       WriteIpV4Binary, ReadIpV4Text,   WriteIpV4Text};
const tollen::ValueHandlerTable ipv6_value_handlers = {BeginValue,     EndValue,        SkipValue,
                                                       CompareValue,   Unsupported,     ReadIpV6Binary,
                                                       WriteIpV6Binary, ReadIpV6Text,   WriteIpV6Text};
const tollen::ValueHandlerTable ip_value_handlers = {BeginValue,   EndValue,      SkipValue,
                                                     CompareValue, Unsupported,   ReadIpBinary,
                                                     WriteIpBinary, ReadIpText,   WriteIpText};

// The digits-and-dots check keeps out "0x" parts and letters. With `partial` false, "10.1" fails
// while "167772161" is accepted as 10.0.0.1.
int32_t ParseIpV4ValueText(const char* text, uint32_t& value) noexcept {
  uint32_t parsed = 0;
  if (!IsDottedDecimal(text) || !ParseIpV4Text(text, parsed, false)) return not_an_address;
  value = parsed;
  return ok;
}

int32_t ParseIpV6ValueText(const char* text, IpV6Value& value) noexcept {
  return Guarded([&] { return ParseIpV6(text, value.words) ? ok : not_an_address; });
}

// An empty text is the "none" kind with all words zero. Otherwise a colon near the start selects
// the IPv6 parse, and anything else goes to the IPv4 parse.
int32_t ParseIpValueText(const char* text, IpValue& value) noexcept {
  return Guarded([&] {
    IpValue parsed{};
    if (*text == '\0') {
      parsed.kind = kind_none;
    } else if (HasColonInPrefix(text)) {
      if (!ParseIpV6(text, parsed.words)) return not_an_address;
      parsed.kind = kind_ipv6;
    } else {
      if (!IsDottedDecimal(text) || !ParseIpV4Text(text, parsed.words[0], false)) return not_an_address;
      parsed.kind = kind_ipv4;
    }
    value = parsed;
    return ok;
  });
}

uint32_t FormatIpValueText(const IpValue& value, char* buffer, uint32_t size) noexcept {
  if (value.kind == kind_ipv4) return FormatIpV4Text(value.words[0], buffer, size);
  if (value.kind == kind_ipv6) return FormatIpV6(value.words, buffer, size);
  // The "none" kind, and any unknown kind, gives an empty text. It returns 1, just as Deliver does
  // for empty text.
  if (size > 0) buffer[0] = '\0';
  return 1;
}

}  // namespace tq
