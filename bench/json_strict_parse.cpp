// Strict parsing of policy texts by the host's document storage, which checks each text
// against RFC 8259 (nlohmann's parser, building nothing) before jsoncpp reads it, against
// jsoncpp's strict mode alone, as the storage parsed before the check, and the check alone. The texts: the example
// policy, the largest policy that the tests apply (a seed of the policy fuzz target, replayed
// by CTest), and file anti-virus policies of 1,000 and 10,000 scan objects.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "helpers/string_io.h"
#include "json_syntax_check.h"
#include "qor/objptr.h"
#include "qorhost/json_document_storage.h"

namespace {

std::string FileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A fuzz seed names its kind on the first line; the JSON text follows.
std::string SeedPolicy(const char* path) {
  const std::string text = FileText(path);
  return text.substr(text.find('\n') + 1);
}

std::string ScanObjects(int count) {
  std::string text = R"({"enabled": {"QXPOLV_Val": true, "QXPOLV_Mnd": true, "QXPOLV_ValLck": false},)"
                     R"( "scanScope": {"QXPOLV_Val": [)";
  for (int i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += R"({"enabled": true, "type": 3, "path": "C:\\Data\\Share )" + std::to_string(i) +
            R"(\\", "recursive": true, "settings": {"scanAction": 5, "timeLimit": {"enabled": true, "maxTime": 60}}})";
  }
  return text + R"(], "QXPOLV_Mnd": false, "QXPOLV_ValLck": false}})";
}

const std::string& Text(int64_t which) {
  static const std::string texts[] = {FileText(SETMORPH_EXAMPLE_POLICY), SeedPolicy(SETMORPH_LARGEST_TEST_POLICY),
                                      ScanObjects(1000), ScanObjects(10000)};
  return texts[which];
}

void Label(benchmark::State& state) {
  static const char* const names[] = {"example", "largest test policy", "1000 scan objects", "10000 scan objects"};
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text(state.range(0)).size()));
}

void JsoncppStrict(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string problems;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &problems)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(root);
  }
  Label(state);
}

// The check alone.
void SyntaxCheck(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    const std::string problem = qorhost::detail::JsonSyntaxProblem(text);
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(problem);
  }
  Label(state);
}

void StorageStrict(benchmark::State& state) {
  const auto storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qor::string8_t text(Text(state.range(0)).data(), static_cast<uint32_t>(Text(state.range(0)).size()));
  for (auto _ : state) {
    qor::objptr_t<qor::IIO> io;
    qor::detail::string_io_t::Create(text, io.put());
    qor::objptr_t<qor::IDocument> document;
    if (qor::failed(storage->ParseJson(io.get(), qor::IDocumentStorage::parse_strict, document.put(), nullptr)))
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(document);
  }
  Label(state);
}

BENCHMARK(JsoncppStrict)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SyntaxCheck)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(StorageStrict)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
