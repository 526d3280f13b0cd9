// Writing and reading the rules XML against libxml2's own writer and reader on the same
// document: the writer walking a ready tree of UTF-8 texts, the reader visiting every node and
// attribute. A warm-up lets the heap of the first run of a large document count against neither.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appcontrol/xml/eac_xml_reader.h"
#include "eac_rules_sample.h"

namespace {

using namespace appcontrol::import_export;

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The document as a plain tree, which the raw writer writes back.
struct element_t {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<element_t> children;
};

element_t ParseTree(const std::string& document) {
  xmlTextReaderPtr reader = xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, 0);
  element_t root;
  std::vector<element_t*> open{&root};
  while (xmlTextReaderRead(reader) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_END_ELEMENT) open.pop_back();
    if (type != XML_READER_TYPE_ELEMENT) continue;
    element_t& element = open.back()->children.emplace_back();
    element.name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
    const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
    while (xmlTextReaderMoveToNextAttribute(reader) == 1)
      element.attributes.emplace_back(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)),
                                      reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
    if (!empty) open.push_back(&element);
  }
  xmlFreeTextReader(reader);
  return root.children.front();
}

void WriteTree(xmlTextWriterPtr writer, const element_t& element) {
  xmlTextWriterStartElement(writer, Xml(element.name.c_str()));
  for (const auto& [name, value] : element.attributes)
    xmlTextWriterWriteAttribute(writer, Xml(name.c_str()), Xml(value.c_str()));
  for (const element_t& child : element.children) WriteTree(writer, child);
  xmlTextWriterEndElement(writer);
}

void WriteRules(benchmark::State& state) {
  const cVector<cEntAppControlRuleWithCategory> rules = eac_bench::SampleRules(static_cast<uint32_t>(state.range(0)));
  const cStringObj version;
  int64_t bytes = 0;
  for (auto _ : state) {
    const qor::blob_t document = WriteRulesXml(qor::objptr_t<qor::ITracer>(), rules, version, 0xFFFFFFFF);
    bytes += document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.SetBytesProcessed(bytes);
}

void RawLibxml2Write(benchmark::State& state) {
  const element_t tree = ParseTree(eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0))));
  int64_t bytes = 0;
  for (auto _ : state) {
    xmlDocPtr document = nullptr;
    xmlTextWriterPtr writer = xmlNewTextWriterDoc(&document, 0);
    xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
    WriteTree(writer, tree);
    xmlTextWriterEndDocument(writer);
    xmlChar* dump = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &dump, &size);
    bytes += size;
    benchmark::DoNotOptimize(dump);
    xmlFree(dump);
    xmlFreeTextWriter(writer);
    xmlFreeDoc(document);
  }
  state.SetBytesProcessed(bytes);
}

void ReadRules(benchmark::State& state) {
  const std::string text = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  qor::blob_t document;
  document.append(text.begin(), text.end());
  for (auto _ : state) {
    const std::unique_ptr<XmlReader> reader = CreateXmlReader(qor::objptr_t<qor::ITracer>(), document);
    const cEntAppControlRulesCollection rules = ReadFromStorage(qor::objptr_t<qor::ITracer>(), *reader);
    benchmark::DoNotOptimize(rules.m_rules.m_data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void RawLibxml2Read(benchmark::State& state) {
  const std::string document = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    xmlTextReaderPtr reader =
        xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET);
    size_t characters = 0;
    while (xmlTextReaderRead(reader) == 1)
      while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        xmlChar* value = xmlTextReaderValue(reader);
        characters += xmlStrlen(value);
        xmlFree(value);
      }
    benchmark::DoNotOptimize(characters);
    xmlFreeTextReader(reader);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}

}  // namespace

BENCHMARK(WriteRules)->Arg(10)->Arg(1000)->Arg(20000)->MinWarmUpTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawLibxml2Write)->Arg(10)->Arg(1000)->Arg(20000)->MinWarmUpTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadRules)->Arg(10)->Arg(1000)->Arg(20000)->MinWarmUpTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawLibxml2Read)->Arg(10)->Arg(1000)->Arg(20000)->MinWarmUpTime(0.5)->Unit(benchmark::kMicrosecond);
