#include "qorhost/json_document_storage.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "json_allocation_failure.h"
#include "json_document.h"
#include "json_syntax_check.h"
#include "json_writer.h"
#include "qorhost/text_excerpt.h"

namespace qorhost {

namespace {

constexpr qor::result_t syntax_error = qor::make_result(0x80000310);
// A message of jsoncpp that is not in the form the storage knows shows this much of itself.
constexpr std::size_t error_line_limit = 160;

// The bytes from the position of `io` to its end.
qor::result_t ReadRest(qor::IIO* io, std::string& text) {
  uint64_t position = 0;
  uint64_t size = 0;
  qor::result_t answer = io->GetPosition(&position);
  if (qor::succeeded(answer)) answer = io->GetSize(&size);
  if (qor::failed(answer)) return answer;
  if (position >= size) return qor::results::ok;
  if (size - position > text.max_size()) return qor::results::out_of_memory;
  text.resize(size - position);
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    uint32_t read = 0;
    answer = io->Read(text.data() + done, static_cast<uint32_t>(left < UINT32_MAX ? left : UINT32_MAX), &read);
    if (qor::failed(answer)) return answer;
    if (read == 0) break;
    done += read;
  }
  text.resize(done);
  return qor::results::ok;
}

// The first error of jsoncpp's message ("* Line L, Column C", a line of two blanks and the
// message, perhaps "See Line L, Column C for detail.") as one line: "Line L, Column C:
// message". A name or token that the message quotes (between its first and last single
// quote, as in "Duplicate key: 'name'") shows by its excerpt: it may be long and hold any
// byte, line breaks among them. jsoncpp adds its detail line only to messages of its own
// words, which quote nothing: after a quote, what looks like a detail is the name's.
std::string FirstErrorLine(const std::string& problems) {
  constexpr std::string_view marker = "* ";
  constexpr std::string_view indent = "\n  ";
  constexpr std::string_view detail_start = "See Line ";
  const std::size_t header_end = problems.find(indent);
  if (problems.compare(0, marker.size(), marker) != 0 || header_end == std::string::npos)
    return Excerpt(problems, error_line_limit, Quoting::none);
  const std::size_t start = header_end + indent.size();
  std::string line = problems.substr(marker.size(), header_end - marker.size()) + ": ";
  const std::size_t message_end = problems.find('\n', start);
  const std::string_view own_words =
      std::string_view(problems).substr(start, message_end == std::string::npos ? std::string::npos : message_end - start);
  if (own_words.find('\'') == std::string_view::npos) {
    line += own_words;
    if (message_end != std::string::npos && problems.compare(message_end + 1, detail_start.size(), detail_start) == 0) {
      const std::size_t detail_end = problems.find('\n', message_end + 1);
      line += ": " + problems.substr(message_end + 1, detail_end == std::string::npos ? std::string::npos
                                                                                      : detail_end - message_end - 1);
    }
    return line;
  }
  std::size_t end = problems.find("\n* Line ", start);
  if (end == std::string::npos) end = problems.find_last_of('\n');
  if (end == std::string::npos || end < start) end = problems.size();
  std::string message = problems.substr(start, end - start);
  const std::size_t open = message.find('\'');
  // A name that holds a line break like jsoncpp's own may have been cut at it, unclosed.
  std::size_t close = message.rfind('\'');
  if (close == open) close = message.size();
  const std::string quoted =
      Excerpt(std::string_view(message).substr(open + 1, close - open - 1), name_excerpt_limit, Quoting::single);
  message.replace(open, std::min(close + 1, message.size()) - open, quoted);
  return line + message;
}

void SetError(qor::string8_t* error, const std::string& text) noexcept {
  if (error == nullptr) return;
  try {
    error->assign(text.data(), static_cast<qor::string8_t::size_type>(text.size()));
  } catch (...) {
    error->clear();
  }
}

}  // namespace

qor::result_t JsonDocumentStorage::CreateJsonWriter(qor::IIO* io, const qor::json_writer_options_t* options,
                                                    qor::IDocumentWriter** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  if (io == nullptr || options == nullptr) return qor::results::invalid_argument;
  if (const qor::result_t failure = writer_failure_.load(); failure != qor::results::ok) return failure;
  auto* writer = new (std::nothrow) detail::JsonWriter(io, *options, completion_failure_.load());
  if (writer == nullptr) return qor::results::out_of_memory;
  *out = writer;
  return qor::results::ok;
}

qor::result_t JsonDocumentStorage::ParseJson(qor::IIO* io, uint32_t flags, qor::IDocument** out,
                                             qor::string8_t* error) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  if (io == nullptr) return qor::results::invalid_argument;
  std::string text;
  try {
    if (const qor::result_t answer = ReadRest(io, text); qor::failed(answer)) return answer;
    Json::CharReaderBuilder builder;
    if (flags & parse_strict) {
      if (const std::string problem = detail::JsonSyntaxProblem(text); !problem.empty()) {
        SetError(error, problem);
        return syntax_error;
      }
      Json::CharReaderBuilder::strictMode(&builder.settings_);
    }
    builder.settings_["stackLimit"] = static_cast<Json::UInt>(detail::nesting_limit);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string problems;
    bool parsed = false;
    try {
      parsed = reader->parse(text.data(), text.data() + text.size(), &root, &problems);
    } catch (const Json::Exception& e) {
      if (detail::IsAllocationFailure(e)) return qor::results::out_of_memory;
      // The reader gives up by exception on a document nested deeper than its stack limit.
      const std::string nesting = detail::NestingProblem(text);
      SetError(error, nesting.empty() ? Excerpt(e.what(), error_line_limit, Quoting::none) : nesting);
      return syntax_error;
    }
    if (!parsed) {
      const std::string line = FirstErrorLine(problems);
      SetError(error, line.empty() ? "not a JSON document" : line);
      return syntax_error;
    }
    *out = new detail::JsonDocument(std::move(root));
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (const Json::Exception& e) {
    return detail::IsAllocationFailure(e) ? qor::results::out_of_memory : qor::results::unexpected;
  } catch (...) {
    return qor::results::unexpected;
  }
}

}  // namespace qorhost
