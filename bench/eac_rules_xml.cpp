// Writing and reading the rules XML against libxml2's own writer and reader on the same
// document: the writer walking a ready tree of UTF-8 texts; the reader both as a bare pass that
// visits every node and attribute and as a reader of the same shape as ours that builds plain
// standard records, so that the ratios show the cost of our writer and reader apart from the
// cost of building rules. Each benchmark runs its own work once, untimed, before timing it (see
// Measure).
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appcontrol/xml/eac_xml_reader.h"
#include "eac_rules_sample.h"

namespace {

using namespace appcontrol::import_export;

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool Is(const xmlChar* name, const char* expected) { return std::strcmp(reinterpret_cast<const char*>(name), expected) == 0; }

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

// Times `work`, which answers the bytes it processed, after one run of it that is not timed.
// Google Benchmark 1.7 skips MinWarmUpTime unless MinTime is set too, and its warm-up would run
// the setup again. At 100,000 rules the first document a process builds pays for growing the
// heap (over a hundred thousand fresh pages), which every later call finds ready; and the
// baselines' setup writes the sample document through our writer, which would leave that
// growth to them alone. So every benchmark grows its heap with its own work first.
template <typename Work>
void Measure(benchmark::State& state, Work work) {
  work();
  int64_t bytes = 0;
  for (auto _ : state) bytes += work();
  state.SetBytesProcessed(bytes);
}

void WriteRules(benchmark::State& state) {
  const cVector<cEntAppControlRuleWithCategory> rules = eac_bench::SampleRules(static_cast<uint32_t>(state.range(0)));
  const cStringObj version;
  Measure(state, [&]() -> int64_t {
    const qor::blob_t document = WriteRulesXml(qor::objptr_t<qor::ITracer>(), rules, version, 0xFFFFFFFF);
    benchmark::DoNotOptimize(document.data());
    return document.size();
  });
}

void RawLibxml2Write(benchmark::State& state) {
  const element_t tree = ParseTree(eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0))));
  Measure(state, [&]() -> int64_t {
    xmlDocPtr document = nullptr;
    xmlTextWriterPtr writer = xmlNewTextWriterDoc(&document, 0);
    xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
    WriteTree(writer, tree);
    xmlTextWriterEndDocument(writer);
    xmlChar* dump = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &dump, &size);
    benchmark::DoNotOptimize(dump);
    xmlFree(dump);
    xmlFreeTextWriter(writer);
    xmlFreeDoc(document);
    return size;
  });
}

void ReadRules(benchmark::State& state) {
  const std::string text = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  qor::blob_t document;
  document.append(text.begin(), text.end());
  Measure(state, [&]() -> int64_t {
    const std::unique_ptr<XmlReader> reader = CreateXmlReader(qor::objptr_t<qor::ITracer>(), document);
    const cEntAppControlRulesCollection rules = ReadFromStorage(qor::objptr_t<qor::ITracer>(), *reader);
    benchmark::DoNotOptimize(rules.m_rules.m_data);
    return document.size();
  });
}

void RawLibxml2Read(benchmark::State& state) {
  const std::string document = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  Measure(state, [&]() -> int64_t {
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
    return static_cast<int64_t>(document.size());
  });
}

// Rules of the shape the reader builds, in standard types: every attribute that the reader
// keeps, as UTF-16, taken the way the reader takes them.
struct plain_condition_t {
  std::u16string type, sampleFilePath, fileName, fileVersion, fileVersionOperation, productName, productVersion,
      productVersionOperation, vendor, thumbprint, subject, issuer, yeltStatus, hash, filePath, commandLine,
      category, storage;
  uint32_t mask = 0;
};

struct plain_rule_t {
  std::u16string state, name, description, target, action, isSystem, trustedUpdater, forceInherit;
  std::vector<std::u16string> principals, users;
  std::vector<plain_condition_t> conditions;
};

// UTF-8 to UTF-16 without checks: the baseline trusts libxml2's own validation.
std::u16string Utf16(const xmlChar* text) {
  std::u16string out;
  if (text == nullptr) return out;
  const size_t length = std::strlen(reinterpret_cast<const char*>(text));
  out.reserve(length);
  for (const xmlChar* p = text; *p;) {
    uint32_t c = *p++;
    if (c >= 0xF0) {
      c = ((c & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else if (c >= 0xE0) {
      c = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (c >= 0xC0) {
      c = ((c & 0x1F) << 6) | (p[0] & 0x3F);
      p += 1;
    }
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The value as it stands in the element, without a copy, as the reader takes it.
std::u16string Attribute(xmlTextReaderPtr reader, const char* name) {
  const xmlNode* element = xmlTextReaderCurrentNode(reader);
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    if (attribute->ns != nullptr || !Is(attribute->name, name)) continue;
    const xmlNode* value = attribute->children;
    if (value == nullptr) return {};
    if (value->next == nullptr && value->type == XML_TEXT_NODE) return Utf16(value->content);
    xmlChar* joined = xmlNodeListGetString(element->doc, value, 1);
    std::u16string text = Utf16(joined);
    xmlFree(joined);
    return text;
  }
  return {};
}

std::vector<std::u16string> List(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  for (size_t start = 0; start <= text.size();) {
    const size_t comma = std::min(text.find(u',', start), text.size());
    if (comma > start) pieces.emplace_back(text, start, comma - start);
    start = comma + 1;
  }
  return pieces;
}

// The same walk as the reader's: root, collection, rules, conditions, parts.
std::vector<plain_rule_t> ReadPlainRules(xmlTextReaderPtr reader) {
  const auto next = [&] {
    int type = 0;
    do {
      if (xmlTextReaderRead(reader) != 1) return 0;
      type = xmlTextReaderNodeType(reader);
    } while (type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE ||
             type == XML_READER_TYPE_COMMENT || type == XML_READER_TYPE_PROCESSING_INSTRUCTION);
    return type;
  };
  std::vector<plain_rule_t> rules;
  next();
  Attribute(reader, "Version");
  next();
  for (int type = next(); type == XML_READER_TYPE_ELEMENT && Is(xmlTextReaderConstName(reader), "Rule");
       type = next()) {
    plain_rule_t& rule = rules.emplace_back();
    rule.name = Attribute(reader, "Name");
    rule.description = Attribute(reader, "Description");
    rule.state = Attribute(reader, "State");
    rule.target = Attribute(reader, "Target");
    rule.action = Attribute(reader, "Action");
    rule.principals = List(Attribute(reader, "Principals"));
    rule.users = List(Attribute(reader, "Users"));
    rule.isSystem = Attribute(reader, "IsSystem");
    rule.trustedUpdater = Attribute(reader, "TrustedUpdater");
    rule.forceInherit = Attribute(reader, "FiTrustedUpdater");
    if (xmlTextReaderIsEmptyElement(reader) == 1) continue;
    for (type = next(); type == XML_READER_TYPE_ELEMENT && Is(xmlTextReaderConstName(reader), "Condition");
         type = next()) {
      plain_condition_t& condition = rule.conditions.emplace_back();
      condition.sampleFilePath = Attribute(reader, "SourceFilePath");
      condition.type = Attribute(reader, "Type");
      if (xmlTextReaderIsEmptyElement(reader) == 1) continue;
      for (next(); !Is(xmlTextReaderConstName(reader), "Condition"); next()) {
        const xmlChar* part = xmlTextReaderConstName(reader);
        if (Is(part, "Certificate")) {
          condition.mask |= 0x01;
          condition.thumbprint = Attribute(reader, "Thumbprint");
          condition.subject = Attribute(reader, "Subject");
          condition.issuer = Attribute(reader, "Issuer");
        } else if (Is(part, "Metadata")) {
          condition.mask |= 0x01;
          condition.fileName = Attribute(reader, "FileName");
          condition.fileVersion = Attribute(reader, "FileVersion");
          condition.fileVersionOperation = Attribute(reader, "FileVersionOperation");
          condition.productName = Attribute(reader, "ApplicationName");
          condition.productVersion = Attribute(reader, "ApplicationVersion");
          condition.productVersionOperation = Attribute(reader, "ApplicationVersionOperation");
          condition.vendor = Attribute(reader, "Vendor");
        } else if (Is(part, "Hash")) {
          condition.mask |= 0x04;
          condition.hash = Attribute(reader, "SHA256");
        } else if (Is(part, "Path")) {
          condition.mask |= 0x02;
          condition.filePath = Attribute(reader, "FilePath");
          condition.commandLine = Attribute(reader, "CmdLine");
        } else if (Is(part, "QxCategory")) {
          condition.mask |= 0x08;
          condition.category = Attribute(reader, "Uid");
        } else if (Is(part, "Storage")) {
          condition.mask |= 0x10;
          condition.storage = Attribute(reader, "Type");
        } else if (Is(part, "Yelt")) {
          condition.mask |= 0x01;
          condition.yeltStatus = Attribute(reader, "Status");
        }
      }
    }
  }
  return rules;
}

void RawLibxml2ReadRecords(benchmark::State& state) {
  const std::string document = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  Measure(state, [&]() -> int64_t {
    xmlTextReaderPtr reader =
        xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET);
    const std::vector<plain_rule_t> rules = ReadPlainRules(reader);
    benchmark::DoNotOptimize(rules.data());
    xmlFreeTextReader(reader);
    return static_cast<int64_t>(document.size());
  });
}

}  // namespace

// Rule counts from a small list to a very large one.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(WriteRules)->Apply(Sizes);
BENCHMARK(RawLibxml2Write)->Apply(Sizes);
BENCHMARK(ReadRules)->Apply(Sizes);
BENCHMARK(RawLibxml2ReadRecords)->Apply(Sizes);
BENCHMARK(RawLibxml2Read)->Apply(Sizes);
