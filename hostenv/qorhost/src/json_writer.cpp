/*
 * Writes a JSON document from a sequence of begin, end and value calls, building the text in
 * memory and sending it to the IO object only on Complete. Begin pushes an Open frame. Each scalar
 * is turned into text at once and placed in the innermost frame, or as the root. End renders its
 * frame, objects sorted by name and arrays on one line or over several, and places the result in
 * the frame below. Calls must nest in order, only one root is taken, and once Complete has run
 * every later begin, end or value call is refused.
 */
#include "json_writer.h"

#include <algorithm>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "base64.h"
#include "json_allocation_failure.h"
#include "qor/text/code_point.h"

namespace qorhost::detail {

namespace {

constexpr qor::result_t invalid_state = qor::make_result(0x8000006A);

// jsoncpp's line width: an array of plain values that would pass it is written over lines.
constexpr std::size_t right_margin = 74;

// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD so that the document stays valid.
std::string ToUtf8(const char16_t* text, uint32_t length) {
  std::string out;
  out.reserve(length);
  const char16_t* const end = text + length;
  while (text < end) {
    const qor::text::decoded_t unit = qor::text::utf16_decode(text, end);
    const bool lone_surrogate = unit.code_point >= 0xD800 && unit.code_point <= 0xDFFF;
    char bytes[4];
    const uint32_t n = qor::text::utf8_encode(lone_surrogate ? qor::text::replacement_character : unit.code_point, bytes);
    out.append(bytes, n);
    text += unit.length;
  }
  return out;
}

// Printable ASCII needs no escape but for the quote and the backslash.
bool PlainAscii(const char* text, std::size_t length) {
  // Control characters and every byte of a multi-byte UTF-8 sequence fail this test and send the
  // text through jsoncpp.
  return std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7F; });
}

// Texts are copied together up to this size; larger ones are kept as pieces, so that no
// large text is copied again for each value that holds it.
constexpr std::size_t piece_size = std::size_t{64} << 10;

template <typename Write>
qor::result_t Answer(Write&& write) noexcept {
  // Every exception becomes a result, so none leaves the interface; running out of memory,
  // jsoncpp's own allocation failure included, gives out_of_memory.
  try {
    return write();
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (const Json::Exception& e) {
    return IsAllocationFailure(e) ? qor::results::out_of_memory : qor::results::unexpected;
  } catch (...) {
    return qor::results::unexpected;
  }
}

}  // namespace

// Builds a value's text from small texts and from the finished texts of its parts, which it
// takes over.
class JsonWriter::Composer {
 public:
  explicit Composer(std::string start) { written_.text = std::move(start); }

  Composer& operator<<(std::string_view text) {
    std::string& last = Last();
    last += text;
    // Once the last piece reaches piece_size (65,536 bytes), a new empty piece starts. Adding
    // 1,000 bytes to a 65,000-byte piece makes 66,000, so the next text goes to a fresh piece.
    if (last.size() >= piece_size) written_.more.emplace_back();
    return *this;
  }

  Composer& operator<<(Written& part) {
    *this << std::string_view(part.text);
    std::string().swap(part.text);
    // Small pieces are copied in, and large ones are moved whole, so a big text is not copied
    // again as it rises through the nesting.
    for (std::string& piece : part.more) {
      if (piece.size() < piece_size)
        *this << std::string_view(piece);
      else
        written_.more.push_back(std::move(piece));
    }
    part.more.clear();
    return *this;
  }

  Written Take(bool block) {
    // filled marks a text built here, as opposed to a scalar or an empty container; ArrayText
    // writes any array holding such a text over lines.
    written_.block = block;
    written_.filled = true;
    return std::move(written_);
  }

 private:
  std::string& Last() { return written_.more.empty() ? written_.text : written_.more.back(); }

  Written written_;
};

JsonWriter::JsonWriter(qor::IIO* io, const qor::json_writer_options_t& options, qor::result_t completion_failure)
    : io_(io), options_(options), completion_failure_(completion_failure) {
  // The writer holds its own reference to io until it is destroyed.
  io_->AddRef();
}

JsonWriter::~JsonWriter() { io_->Release(); }

std::string JsonWriter::Quoted(const char* text, std::size_t length) const {
  if (PlainAscii(text, length)) {
    std::string quoted;
    quoted.reserve(length + 2);
    quoted += '"';
    for (const char* c = text; c != text + length; ++c) {
      if (*c == '"' || *c == '\\') quoted += '\\';
      quoted += *c;
    }
    quoted += '"';
    return quoted;
  }
  // The jsoncpp writer is made on first need and kept for later strings; it writes with no
  // indentation and uses the caller's choice of raw UTF-8.
  if (!quoting_) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = options_.emit_utf8 != 0;
    builder["commentStyle"] = "None";
    quoting_.reset(builder.newStreamWriter());
  }
  std::ostringstream out;
  quoting_->write(Json::Value(text, text + length), &out);
  // The stream takes a buffer that cannot grow only as a failure of its own, and keeps what
  // it had: a text without its closing quote.
  if (out.fail()) throw std::bad_alloc();
  return std::move(out).str();
}

std::string JsonWriter::LineStart(std::size_t depth) const {
  if (options_.indentation <= 0) return {};
  // Indentation 2 at depth 3 gives a line break and 6 spaces; indentation of zero or less writes
  // everything on one line.
  std::string start(1 + depth * static_cast<std::size_t>(options_.indentation), ' ');
  start[0] = '\n';
  return start;
}

// Refuses any value after Complete, a second root, and a nameless value inside an object; inside
// an array a name is ignored.
qor::result_t JsonWriter::Placeable(const char* name) const noexcept {
  if (completed_) return invalid_state;
  if (open_.empty()) return has_root_ ? invalid_state : qor::results::ok;
  if (!open_.back().array && name == nullptr) return qor::results::invalid_argument;
  return qor::results::ok;
}

void JsonWriter::Place(const char* name, Written&& value) {
  if (open_.empty()) {
    root_ = std::move(value);
    has_root_ = true;
  } else if (open_.back().array) {
    open_.back().elements.push_back(std::move(value));
  } else {
    open_.back().members.emplace_back(name, std::move(value));
  }
}

qor::result_t JsonWriter::PutScalar(const char* name, std::string&& text) noexcept {
  return Answer([&] {
    if (const qor::result_t refused = Placeable(name); qor::failed(refused)) return refused;
    Place(name, Written{std::move(text)});
    return qor::results::ok;
  });
}

qor::result_t JsonWriter::Begin(const char* name, bool array) noexcept {
  return Answer([&] {
    if (const qor::result_t refused = Placeable(name); qor::failed(refused)) return refused;
    // The name is kept only for a member of an object; the root and array elements keep an empty
    // one.
    open_.push_back(Open{array, name && !open_.empty() && !open_.back().array ? name : "", {}, {}});
    return qor::results::ok;
  });
}

qor::result_t JsonWriter::End(bool array) noexcept {
  if (completed_ || open_.empty() || open_.back().array != array) return invalid_state;
  return Answer([&] {
    Written written = array ? ArrayText(open_.back()) : ObjectText(open_.back());
    // The name is moved out before pop_back destroys the frame; the text then goes into the frame
    // below, or becomes the root.
    const std::string name = std::move(open_.back().name);
    open_.pop_back();
    Place(name.c_str(), std::move(written));
    return qor::results::ok;
  });
}

JsonWriter::Written JsonWriter::ObjectText(Open& object) const {
  auto& members = object.members;
  if (members.empty()) return Written{"{}"};
  // As in a map from the names: ordered by name, and a later value replaces an earlier one.
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Names b, a, b(2) sort stably to a, b, b(2), and only the last b is written, so b(2) wins.
  const auto last_of_each = [&](std::size_t n) { return n + 1 == members.size() || members[n + 1].first != members[n].first; };
  // The frame is still on the stack, so this is its own nesting level with the root at 0, and its
  // members go one level deeper.
  const std::size_t depth = open_.size() - 1;
  const std::string member_start = LineStart(depth + 1);
  const char* const colon = options_.indentation > 0 ? " : " : ":";
  Composer text("{");
  bool first = true;
  for (std::size_t n = 0; n < members.size(); ++n) {
    if (!last_of_each(n)) continue;
    if (!first) text << ",";
    first = false;
    auto& [name, value] = members[n];
    text << member_start << Quoted(name.data(), name.size()) << colon;
    // A value written over lines starts on a line of its own at member indentation.
    if (value.block) text << member_start;
    text << value;
  }
  text << LineStart(depth) << "}";
  return text.Take(true);
}

JsonWriter::Written JsonWriter::ArrayText(Open& array) const {
  auto& elements = array.elements;
  if (elements.empty()) return Written{"[]"};
  const std::size_t count = elements.size();
  // This leaves room for '[ ', ' ]' and ', ' between elements: 1, 22 and 333 give 4 + 4 + 6 = 14,
  // the length of '[ 1, 22, 333 ]'.
  std::size_t line_length = 4 + (count - 1) * 2;
  // Any array of 25 elements or more (75 >= 74) goes over lines whenever indentation is on.
  bool over_lines = count * 3 >= right_margin;
  for (const Written& element : elements) {
    over_lines = over_lines || element.filled;
    line_length += element.text.size();
  }
  over_lines = options_.indentation > 0 && (over_lines || line_length >= right_margin);
  const std::size_t depth = open_.size() - 1;
  const std::string element_start = over_lines ? LineStart(depth + 1) : std::string();
  const char* const separator = over_lines || options_.indentation <= 0 ? "," : ", ";
  Composer text("[");
  if (!over_lines && options_.indentation > 0) text << " ";
  for (std::size_t n = 0; n < count; ++n) {
    if (n != 0) text << separator;
    text << element_start << elements[n];
  }
  if (over_lines)
    text << LineStart(depth);
  else if (options_.indentation > 0)
    text << " ";
  text << "]";
  return text.Take(over_lines);
}

qor::result_t JsonWriter::BeginObject(const char* name) { return Begin(name, false); }
qor::result_t JsonWriter::EndObject() { return End(false); }
qor::result_t JsonWriter::BeginArray(const char* name) { return Begin(name, true); }
qor::result_t JsonWriter::EndArray() { return End(true); }
qor::result_t JsonWriter::WriteNull(const char* name) { return PutScalar(name, "null"); }
qor::result_t JsonWriter::WriteBool(const char* name, qor::bool_t value) {
  return PutScalar(name, value ? "true" : "false");
}
qor::result_t JsonWriter::WriteInt(const char* name, int64_t value) { return PutScalar(name, std::to_string(value)); }
qor::result_t JsonWriter::WriteUInt(const char* name, uint64_t value) { return PutScalar(name, std::to_string(value)); }
// A date and time is written as its tick count, a plain integer.
qor::result_t JsonWriter::WriteDateTime(const char* name, int64_t ticks) { return WriteInt(name, ticks); }

qor::result_t JsonWriter::WriteString8(const char* name, const char* text, uint32_t length) {
  // Quoting may allocate before PutScalar runs, so it needs a wrapper of its own.
  return Answer([&] { return PutScalar(name, Quoted(text, length)); });
}

qor::result_t JsonWriter::WriteString16(const char* name, const char16_t* text, uint32_t length) {
  return Answer([&] {
    const std::string utf8 = ToUtf8(text, length);
    return PutScalar(name, Quoted(utf8.data(), utf8.size()));
  });
}

qor::result_t JsonWriter::WriteBytes(const char* name, const void* data, uint32_t size) {
  return Answer([&] {
    const std::string base64 = EncodeBase64(static_cast<const uint8_t*>(data), size);
    return PutScalar(name, Quoted(base64.data(), base64.size()));
  });
}

qor::result_t JsonWriter::Complete() {
  // A preset completion failure comes before every state check, so Complete fails even on a
  // finished document.
  if (completion_failure_ != qor::results::ok) return completion_failure_;
  if (completed_ || !has_root_ || !open_.empty()) return invalid_state;
  // The writer is marked complete before sending, so a second call returns invalid_state even
  // after a failed send.
  completed_ = true;
  if (const qor::result_t answer = Send(root_.text); qor::failed(answer)) return answer;
  for (const std::string& piece : root_.more)
    if (const qor::result_t answer = Send(piece); qor::failed(answer)) return answer;
  return qor::results::ok;
}

qor::result_t JsonWriter::Send(const std::string& text) {
  const char* bytes = text.data();
  std::size_t left = text.size();
  while (left != 0) {
    const auto chunk = static_cast<uint32_t>(left < UINT32_MAX ? left : UINT32_MAX);
    uint32_t written = 0;
    const qor::result_t answer = io_->Write(bytes, chunk, &written);
    if (qor::failed(answer)) return answer;
    // A write that reports success with no bytes would loop forever, so it fails instead.
    if (written == 0) return qor::results::unexpected;
    bytes += written;
    left -= written;
  }
  return qor::results::ok;
}

}  // namespace qorhost::detail
