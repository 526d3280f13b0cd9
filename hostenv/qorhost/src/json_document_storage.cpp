#include "qorhost/json_document_storage.h"

#include <json/json.h>

#include <memory>
#include <new>
#include <string>

#include "json_document.h"
#include "json_syntax_check.h"
#include "json_writer.h"

namespace qorhost {

namespace {

constexpr qor::result_t syntax_error = qor::make_result(0x80000310);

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

// The first error of jsoncpp's message ("* Line L, Column C", then indented lines of detail)
// as one line: "Line L, Column C: detail".
std::string FirstErrorLine(const std::string& problems) {
  std::string line;
  std::size_t start = 0;
  while (start < problems.size()) {
    std::size_t end = problems.find('\n', start);
    if (end == std::string::npos) end = problems.size();
    if (!line.empty() && problems.compare(start, 2, "* ") == 0) break;
    const std::size_t first = problems.find_first_not_of("* ", start);
    if (first < end) {
      if (!line.empty()) line += ": ";
      line.append(problems, first, end - first);
    }
    start = end + 1;
  }
  return line;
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
  try {
    std::string text;
    if (const qor::result_t answer = ReadRest(io, text); qor::failed(answer)) return answer;
    Json::CharReaderBuilder builder;
    if (flags & parse_strict) {
      if (const std::string problem = detail::JsonSyntaxProblem(text); !problem.empty()) {
        SetError(error, problem);
        return syntax_error;
      }
      Json::CharReaderBuilder::strictMode(&builder.settings_);
    }
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string problems;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &problems)) {
      const std::string line = FirstErrorLine(problems);
      SetError(error, line.empty() ? "not a JSON document" : line);
      return syntax_error;
    }
    *out = new detail::JsonDocument(std::move(root));
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (const Json::Exception& e) {
    // The parser gives up on documents nested deeper than its stack limit.
    SetError(error, e.what());
    return syntax_error;
  } catch (...) {
    return qor::results::unexpected;
  }
}

}  // namespace qorhost
