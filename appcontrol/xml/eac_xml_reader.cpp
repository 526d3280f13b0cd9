/*
 * Reads the rules XML from a byte buffer into a rules collection through libxml2's pull reader.
 * XmlReader wraps the text reader and passes over white space, comments and processing
 * instructions. It hands out attributes as UTF-8 views that stay valid only until the next read or
 * attribute call. While an errors_routed_t scope lives, libxml2's thread-global complaints go to
 * the tracer. ReadFromStorage walks the fixed nesting ApplicationControl, RuleCollection, Rule,
 * Condition and part elements, and ReadConditions and ReadCriterionParts advance the reader and
 * leave it on the node that ends their level. Attribute texts become UTF-16, and named values map
 * through the format tables, where a name the table lacks throws.
 */
#include "appcontrol/xml/eac_xml_reader.h"

#include <boost/numeric/conversion/cast.hpp>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "appcontrol/xml/eac_xml_format.h"
#include "appcontrol/xml/libxml_init.h"
#include "components/compatibility_layer/tollen/results.h"
#include "qor/exception/exception.h"
#include "qor/text/conversion.h"
#include "qor/text/string_writer.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_scope.h"
#include "qor/trace/trace_stream.h"

namespace appcontrol::import_export {

namespace {

// File tag carried by every exception thrown here, paired with one of the codes below.
constexpr const char reader_file[] = "appcontrol/xml/eac_xml_reader";

namespace lines {
// Codes passed with reader_file, one per kind of refusal; several sites share one, such as
// missing_root for both the root and the rule collection.
constexpr int32_t read_node = 36;
constexpr int32_t no_text_reader = 85;
constexpr int32_t missing_root = 103;
constexpr int32_t empty_part_value = 109;
constexpr int32_t empty_rule_name = 116;
constexpr int32_t invalid_text = 123;
constexpr int32_t name_without_value = 139;
constexpr int32_t reserve_list = 173;
constexpr int32_t empty_metadata = 219;
constexpr int32_t conditions_not_closed = 321;
constexpr int32_t input_ends_in_condition = 338;
constexpr int32_t not_a_rule = 343;
constexpr int32_t content_after_rules = 348;
}  // namespace lines

// Node types of the text reader.
constexpr int end_of_input = 0;
// Values of libxml2's reader node types as xmlTextReaderNodeType answers them; end_of_input is set
// by Read itself when the input runs out.
constexpr int start_element = 1;
constexpr int end_element = 15;
constexpr int processing_instruction = 7;
constexpr int comment = 8;
constexpr int white_space = 13;
constexpr int significant_white_space = 14;

// Never returns, so callers need no value after a failed check.
[[noreturn]] void Fail(int32_t line) { throw qor::CheckFailedException(reader_file, line); }

// Traces one libxml2 complaint at the oddity level; the tracer arrives untyped because libxml2
// hands it back as the handler's context.
void TraceLibxmlError(void* tracer, std::string_view message, int32_t code, int32_t line) {
  qor::trace_record_t record;
  if (!record.open(static_cast<qor::ITracer*>(tracer), oddity_trace_level)) return;
  qor::trace_stream_t stream(record);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  stream << "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::XmlReader] libxml2 error " << code << " at line " << line
         << ": ";
  // Written with an explicit length because the trimmed view no longer ends at the message's
  // terminator.
  stream.write(message.data(), static_cast<uint32_t>(message.size()));
  stream.submit();
}

// Installed both on the reader and as the thread's structured handler; a null error is ignored and
// a null message traced as empty.
void StructuredError(void* tracer, xmlErrorPtr error) {
  if (error == nullptr) return;
  TraceLibxmlError(tracer, error->message ? error->message : "", error->code, error->line);
}

// The few complaints that libxml2 writes straight to its generic channel, without a code.
void GenericError(void* tracer, const char* format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf answers the length it wanted, not what fit: a 600-character message answers 600, and
  // the view below is clamped to the 511 characters actually written.
  const int length = std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  // A formatting failure drops the complaint instead of tracing an undefined buffer.
  if (length < 0) return;
  TraceLibxmlError(tracer, std::string_view(message, std::min<size_t>(length, sizeof message - 1)), 0, 0);
}

// Traces at level 500 when a tracer is given and the level is on.
template <typename Write>
void TraceOddity(const qor::objptr_t<qor::ITracer>& tracer, Write&& write) {
  qor::trace_record_t record;
  if (!record.open(tracer.get(), oddity_trace_level)) return;
  qor::trace_stream_t stream(record);
  write(stream);
  stream.submit();
}

// Invalid UTF-8 carries the invalid_argument result instead of a plain check failure.
[[noreturn]] void FailText() {
  throw qor::CheckResultFailedException(reader_file, lines::invalid_text, qor::results::invalid_argument);
}

// Walks the UTF-8 sequences of the text, handing each code point to `put`; fails with line
// 123 at a sequence that does not decode. ASCII, nearly every byte of a rules document, takes
// no call.
template <typename Put>
void ForEachCodePoint(std::string_view utf8, Put&& put) {
  const char* const end = utf8.data() + utf8.size();
  for (const char* p = utf8.data(); p != end;) {
    const auto byte = static_cast<unsigned char>(*p);
    // A byte below 0x80 is a whole code point; only lead bytes go through the decoder.
    if (byte < 0x80) {
      put(byte);
      ++p;
      continue;
    }
    const qor::text::decoded_t c = qor::text::utf8_decode(p, end);
    // Length 0 marks a sequence that does not decode; a code point above max_code_point is refused
    // as well, so utf16_encode below never gets one.
    if (c.length == 0 || c.code_point > qor::text::max_code_point) FailText();
    put(c.code_point);
    p += c.length;
  }
}

// Units of the UTF-16 form of the text; fails with line 123 when it does not decode.
uint32_t Utf16Length(std::string_view utf8) {
  uint32_t units = 0;
  // Code points above 0xFFFF take a surrogate pair: "a" counts 1 unit, U+1F600 counts 2.
  ForEachCodePoint(utf8, [&](uint32_t code_point) { units += code_point > 0xFFFF ? 2 : 1; });
  return units;
}

// The text, `units` long in UTF-16, decoded straight into the string's buffer.
void StoreDecoded(std::string_view utf8, uint32_t units, cStringObj& target) {
  // Empty text empties the target without reserving anything.
  if (units == 0) {
    tq::ThrowIfFailed(target.erase());
    return;
  }
  // Reserves exactly the counted units and writes into m_data directly, so the count must equal
  // what the lambda writes; both walks go through the same decoder, which keeps them equal.
  tq::ThrowIfFailed(target.reserve(units));
  char16_t* out = target.m_data;
  ForEachCodePoint(utf8, [&](uint32_t code_point) {
    if (code_point <= 0xFFFF) {
      *out++ = static_cast<char16_t>(code_point);
      return;
    }
    const qor::text::utf16_units_t pair = qor::text::utf16_encode(code_point);
    *out++ = pair.units[0];
    *out++ = pair.units[1];
  });
  // Length and terminator are set by hand because the buffer was filled outside the string's own
  // calls; the terminator goes one past the last unit.
  target.m_length = units;
  target.m_data[units] = u'\0';
}

// Two passes: the first validates and counts, so a bad sequence throws before the target is
// touched.
void Store(std::string_view utf8, cStringObj& target) { StoreDecoded(utf8, Utf16Length(utf8), target); }

// Names in the tables are ASCII, so the UTF-8 text compares byte for byte.
uint32_t LookUp(std::span<const name_row_t> table, std::string_view text) {
  // Absent attributes reach here as empty text, which no table holds, so every attribute read
  // through LookUp is required.
  const name_row_t* row = FindName(table, text);
  if (row == nullptr) Fail(lines::name_without_value);
  return row->value;
}

// Calls `piece` with each run of the text between commas, empty ones dropped, blanks kept. The
// text has decoded already; a comma byte inside a sequence is part of that sequence.
template <typename Piece>
void ForEachPiece(std::string_view utf8, Piece&& piece) {
  const char* const end = utf8.data() + utf8.size();
  const char* start = utf8.data();
  for (const char* p = start; p != end;) {
    // A comma splits only between sequences, since other bytes are skipped whole by their decoded
    // length; "S-1,,S-2," gives "S-1" and "S-2", and " a " stays " a ".
    if (*p == ',') {
      if (p != start) piece(std::string_view(start, static_cast<size_t>(p - start)));
      start = ++p;
    } else {
      // The text must have passed Utf16Length first, so every decode here has a nonzero length and
      // the loop advances.
      p += static_cast<unsigned char>(*p) < 0x80 ? 1 : qor::text::utf8_decode(p, end).length;
    }
  }
  if (end != start) piece(std::string_view(start, static_cast<size_t>(end - start)));
}

void ReadList(std::string_view utf8, cVector<cStringObj>& target) {
  // Validates the whole text before anything is appended, and gives ForEachPiece the decodable
  // text it relies on.
  Utf16Length(utf8);
  uint32_t pieces = 0;
  // Counting first lets one reserve cover every piece.
  ForEachPiece(utf8, [&](std::string_view) { ++pieces; });
  const qor::result_t reserved = tq_qor::TollenErrorToQorResult(target.reserve(pieces));
  // The container's own error is turned into a qor result and thrown with it, not as
  // std::bad_alloc.
  if (qor::failed(reserved)) throw qor::CheckResultFailedException(reader_file, lines::reserve_list, reserved);
  ForEachPiece(utf8, [&](std::string_view text) {
    cStringObj* piece = target.append();
    // A failed append is treated as lack of memory.
    if (piece == nullptr) throw std::bad_alloc();
    Store(text, *piece);
  });
}

// An optional boolean attribute: absent is false.
uint32_t ReadBoolean(XmlReader& reader, const char* name) {
  const std::string_view text = reader.Attribute(name);
  // Present but neither "True" nor "False" throws through LookUp.
  return text.empty() ? 0 : LookUp(boolean_names, text);
}

// Stores the attribute and answers whether it was not empty.
bool StoreAttribute(XmlReader& reader, const char* name, cStringObj& target) {
  const std::string_view text = reader.Attribute(name);
  // An empty text is stored too, emptying whatever the target held.
  Store(text, target);
  return !text.empty();
}

void ReadMetadata(XmlReader& reader, cEntAppControlCriterionFileInfo& info) {
  // Each use flag follows whether its attribute was non-empty; a version's operation is looked up
  // only when the version is present, and is then required.
  info.m_useFileName = StoreAttribute(reader, "FileName", info.m_fileName);
  if (StoreAttribute(reader, "FileVersion", info.m_fileVersion.m_rawValue)) {
    info.m_useFileVersion = 1;
    info.m_fileVersionOperation = LookUp(version_operation_names, reader.Attribute("FileVersionOperation"));
  }
  info.m_useProductName = StoreAttribute(reader, "ApplicationName", info.m_productName);
  if (StoreAttribute(reader, "ApplicationVersion", info.m_productVersion.m_rawValue)) {
    info.m_useProductVersion = 1;
    info.m_productVersionOperation = LookUp(version_operation_names, reader.Attribute("ApplicationVersionOperation"));
  }
  info.m_useVendor = StoreAttribute(reader, "Vendor", info.m_vendor);
  // A Metadata element with none of the five attributes is refused instead of being kept as a part
  // that tests nothing.
  if (!info.m_useFileName && !info.m_useFileVersion && !info.m_useProductName && !info.m_useProductVersion &&
      !info.m_useVendor)
    throw qor::CheckFailedException(reader_file, lines::empty_metadata)
        << " metadata fields are not used, but metadata element is present ";
}

void ReadCertificate(XmlReader& reader, cEntAppControlCriterionFileInfo& info) {
  // Unlike Metadata, a Certificate with no attributes is accepted; the caller has already set the
  // file_info bit for it.
  info.m_useCertificateThumbprint = StoreAttribute(reader, "Thumbprint", info.m_certificateThumbprint);
  info.m_useCertificateSubject = StoreAttribute(reader, "Subject", info.m_certificateSubject);
  info.m_useCertificateIssuer = StoreAttribute(reader, "Issuer", info.m_certificateIssuer);
}

void ReadRequired(XmlReader& reader, const char* name, cStringObj& target) {
  const std::string_view text = reader.Attribute(name);
  // Used for the parts whose single value is their whole test: Hash's SHA256 and QxCategory's Uid.
  if (text.empty()) Fail(lines::empty_part_value);
  Store(text, target);
}

// The part elements up to the node named "Condition" that ends them, which is consumed.
void ReadCriterionParts(const qor::objptr_t<qor::ITracer>& tracer, XmlReader& reader,
                        cEntAppControlCriterion& criterion) {
  // The loop ends at any node named Condition and checks names only, not node types.
  for (reader.ReadNext(); reader.name() != "Condition"; reader.ReadNext()) {
    // At the end of input the name is empty and never "Condition", so without this check the loop
    // would not stop.
    if (reader.node_type() == end_of_input) Fail(lines::input_ends_in_condition);
    const std::string_view name = reader.name();
    // Certificate, Metadata and Yelt all fill this one file info and set the same file_info bit.
    cEntAppControlCriterionFileInfo& info = criterion.m_fileInfo;
    if (name == "Certificate") {
      criterion.m_criterionMask |= criterion_parts::file_info;
      ReadCertificate(reader, info);
    } else if (name == "Metadata") {
      criterion.m_criterionMask |= criterion_parts::file_info;
      ReadMetadata(reader, info);
    } else if (name == "Hash") {
      criterion.m_criterionMask |= criterion_parts::hash;
      ReadRequired(reader, "SHA256", criterion.m_fileHash);
    } else if (name == "Path") {
      criterion.m_criterionMask |= criterion_parts::path;
      // FilePath may be empty here; a non-empty CmdLine adds its own bit.
      Store(reader.Attribute("FilePath"), criterion.m_fullName);
      if (StoreAttribute(reader, "CmdLine", criterion.m_commandLine))
        criterion.m_criterionMask |= criterion_parts::command_line;
    } else if (name == "QxCategory") {
      criterion.m_criterionMask |= criterion_parts::category;
      ReadRequired(reader, "Uid", criterion.m_qxCategory);
    } else if (name == "Storage") {
      criterion.m_criterionMask |= criterion_parts::storage;
      // Type is required, and "RemovableDrive" is the only name the table holds.
      criterion.m_storageType = LookUp(storage_names, reader.Attribute("Type"));
    } else if (name == "Yelt") {
      criterion.m_criterionMask |= criterion_parts::file_info;
      info.m_useYeltStatus = 1;
      info.m_yeltStatus = LookUp(yelt_status_names, reader.Attribute("Status"));
    } else {
      // Unknown parts are traced and skipped, so a condition holding only unknown parts keeps just
      // the from_xml bit and is dropped by ReadConditions.
      TraceOddity(tracer, [&](qor::trace_stream_t& stream) {
        stream << "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadCriterionParts]  unknown criterion part: '";
        stream.write(name.data(), static_cast<uint32_t>(name.size()));
        stream << "'. Will be ignored";
      });
    }
  }
}

void ReadConditions(const qor::objptr_t<qor::ITracer>& tracer, XmlReader& reader, uint32_t target,
                    cVector<cEntAppControlCriterion>& criteria) {
  // Reads consecutive Condition start tags; the first node that is not one must be the Rule end
  // tag.
  for (reader.ReadNext(); reader.is_start("Condition"); reader.ReadNext()) {
    cEntAppControlCriterion* criterion = criteria.append();
    if (criterion == nullptr) throw std::bad_alloc();
    Store(reader.Attribute("SourceFilePath"), criterion->m_sampleFilePath);
    criterion->m_inclusionType = LookUp(inclusion_names, reader.Attribute("Type"));
    criterion->m_criterionType = file_criterion_type;
    // Exclude criteria apply to all targets, while include criteria take the rule's:
    // Target="ScriptOrMsi" gives 2 for an include and 3 for an exclude.
    criterion->m_applicationType = criterion->m_inclusionType != include_criterion ? all_targets : target;
    // Set before the parts so that the test below can tell whether any part was added.
    criterion->m_criterionMask |= criterion_parts::from_xml;
    // An empty Condition element has no end tag to read up to; it gets no part and is dropped.
    if (!reader.is_empty_element()) ReadCriterionParts(tracer, reader, *criterion);
    // A condition without a part it knows tests nothing.
    if (criterion->m_criterionMask == criterion_parts::from_xml) criteria.resize(criteria.count() - 1);
  }
  // Any other node after the conditions, such as a second Rule start tag, fails here.
  if (!reader.is_end("Rule")) Fail(lines::conditions_not_closed);
}

// Reads the attributes of the Rule start tag and then, unless the tag is empty, its conditions,
// leaving the reader on the Rule end tag or on the empty start tag itself.
void ReadRule(const qor::objptr_t<qor::ITracer>& tracer, XmlReader& reader, cEntAppControlRuleWithCategory& record) {
  cEntAppControlRule& rule = record.m_rule;
  const std::string_view name = reader.Attribute("Name");
  // Name is required, and an empty one is refused like an absent one; Description may be empty.
  if (name.empty()) Fail(lines::empty_rule_name);
  Store(name, rule.m_name);
  Store(reader.Attribute("Description"), rule.m_description);
  rule.m_state = LookUp(rule_state_names, reader.Attribute("State"));
  const std::string_view targetText = reader.Attribute("Target");
  // Target defaults to Binary when absent, while State and Action are required.
  const uint32_t target = targetText.empty() ? binary_target : LookUp(target_names, targetText);
  const bool allow = LookUp(action_names, reader.Attribute("Action")) != 0;
  // Action decides which pair of lists receives the principals and users; the other pair is not
  // touched.
  ReadList(reader.Attribute("Principals"), allow ? rule.m_allowSids : rule.m_denySids);
  ReadList(reader.Attribute("Users"), allow ? rule.m_allowUsers : rule.m_denyUsers);
  // Absent boolean attributes read as 0.
  rule.m_isSystem = ReadBoolean(reader, "IsSystem");
  rule.m_treatAsTrustedUpdater = ReadBoolean(reader, "TrustedUpdater");
  rule.m_forceInheritTrustedUpdater = ReadBoolean(reader, "FiTrustedUpdater");
  // The criteria go into the record's category; ReadFromStorage drops the rule when none survive.
  if (!reader.is_empty_element()) ReadConditions(tracer, reader, target, record.m_category.m_criteria);
}

}  // namespace

// InitLibxml runs before any libxml2 call, and the routing scope covers reader creation so
// complaints at setup also reach the tracer.
XmlReader::XmlReader(const qor::objptr_t<qor::ITracer>& tracer, const uint8_t* bytes, int size)
    : tracer_(tracer), size_(size) {
  InitLibxml();
  const errors_routed_t routed(*this);
  // XML_PARSE_NONET keeps the parser off the network.
  reader_ = xmlReaderForMemory(reinterpret_cast<const char*>(bytes), size, nullptr, nullptr, XML_PARSE_NONET);
  if (reader_ == nullptr) Fail(lines::no_text_reader);
  // The structured handler on the reader gets the tracer as its context.
  xmlTextReaderSetStructuredErrorHandler(reader_, StructuredError, tracer_.get());
}

XmlReader::~XmlReader() {
  // value_ is a separate allocation, released before the reader it came from.
  ReleaseValue();
  xmlFreeTextReader(reader_);
}

// Encoding and input errors bypass the reader's own handler inside libxml2 and go to the
// thread's global handlers, by default the standard error stream.
XmlReader::errors_routed_t::errors_routed_t(XmlReader& reader) noexcept
    : reader_(reader),
      was_routed_(reader.routed_),
      structured_(xmlStructuredError),
      structured_context_(xmlStructuredErrorContext),
      generic_(xmlGenericError),
      generic_context_(xmlGenericErrorContext) {
  // The previous handlers and contexts were saved in the initializers; nested scopes restore in
  // reverse order, and was_routed_ lets an inner scope's end leave routed_ true for the outer one.
  xmlSetStructuredErrorFunc(reader_.tracer_.get(), StructuredError);
  xmlSetGenericErrorFunc(reader_.tracer_.get(), GenericError);
  reader_.routed_ = true;
}

// Puts back exactly what the constructor found.
XmlReader::errors_routed_t::~errors_routed_t() {
  reader_.routed_ = was_routed_;
  xmlSetStructuredErrorFunc(structured_context_, structured_);
  xmlSetGenericErrorFunc(generic_context_, generic_);
}

void XmlReader::ReadNext() {
  // Inside a routing scope the read goes straight through; otherwise a scope is opened for this
  // read alone.
  if (routed_) return Read();
  const errors_routed_t routed(*this);
  Read();
}

void XmlReader::Read() {
  ReleaseValue();
  for (;;) {
    const int read = xmlTextReaderRead(reader_);
    // A negative answer is a parse error and throws.
    if (read < 0) Fail(lines::read_node);
    // End of input clears name and emptiness so no earlier node's state survives.
    if (read == 0) {
      node_type_ = end_of_input;
      name_ = {};
      empty_element_ = false;
      return;
    }
    // The node type is taken before the skip test, so skipped nodes leave no name or emptiness
    // behind.
    node_type_ = xmlTextReaderNodeType(reader_);
    // White space, comments and processing instructions carry nothing of the rules.
    if (node_type_ == white_space || node_type_ == significant_white_space || node_type_ == comment ||
        node_type_ == processing_instruction)
      continue;
    const xmlChar* name = xmlTextReaderConstName(reader_);
    // A null name reads as empty.
    name_ = name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
    // Only a start element can be empty; every other node clears the flag.
    empty_element_ = node_type_ == start_element && xmlTextReaderIsEmptyElement(reader_) == 1;
    return;
  }
}

// Nulls the pointer after freeing, so a second release does nothing.
void XmlReader::ReleaseValue() noexcept {
  if (value_ == nullptr) return;
  xmlFree(value_);
  value_ = nullptr;
}

// What xmlTextReaderGetAttribute answers, without a copy when the value is one text, as it
// nearly always is.
std::string_view XmlReader::Attribute(const char* name) {
  // Frees the previous assembled value first, so a view from an earlier call may no longer be
  // valid after this one.
  ReleaseValue();
  if (node_type_ != start_element) return {};
  const xmlNode* element = xmlTextReaderCurrentNode(reader_);
  // Only an element node has attributes; anything else answers empty.
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return {};
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    // Only attributes without a namespace match, their names compared byte for byte; the first
    // match decides.
    if (attribute->ns != nullptr || std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0) continue;
    const xmlNode* value = attribute->children;
    if (value == nullptr) return {};
    // A single text or CDATA child is answered as a view into the tree, with no allocation.
    if (value->next == nullptr && (value->type == XML_TEXT_NODE || value->type == XML_CDATA_SECTION_NODE))
      return value->content ? std::string_view(reinterpret_cast<const char*>(value->content)) : std::string_view();
    // Like libxml2's own answer, nothing put together reads as empty.
    value_ = xmlNodeListGetString(element->doc, value, 1);
    // Any other child list is assembled by xmlNodeListGetString and kept in value_ until the next
    // release.
    return value_ ? std::string_view(reinterpret_cast<const char*>(value_)) : std::string_view();
  }
  // Absent and empty read alike, as empty text.
  return {};
}

// End tags carry names too, so the node type is checked as well.
bool XmlReader::is_start(std::string_view name) const noexcept { return node_type_ == start_element && name_ == name; }

bool XmlReader::is_end(std::string_view name) const noexcept { return node_type_ == end_element && name_ == name; }

int64_t XmlReader::bytes_consumed() const noexcept { return xmlTextReaderByteConsumed(reader_); }

// Converts through qor's converter in one call; lack of memory becomes std::bad_alloc, and any
// other failure the invalid_text code with the converter's result.
qor::string16_t DecodeAttribute(std::string_view utf8) {
  qor::string16_t text;
  const qor::result_t converted =
      qor::text::Utf8ToUtf16(utf8.data(), static_cast<uint32_t>(utf8.size()), text);
  if (converted == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(converted)) throw qor::CheckResultFailedException(reader_file, lines::invalid_text, converted);
  return text;
}

std::unique_ptr<XmlReader> CreateXmlReader(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& bytes) {
  // The scope is started only when level 800 is on, so the text with the size is built only then.
  qor::trace_scope_t scope(scope_trace_level);
  if (qor::IsTraceLevelEnabled(tracer.get(), scope_trace_level)) {
    qor::string16_t text(u"EAC_IMPORT_EXPORT\t[`anonymous-namespace'::CreateXmlReader]  blob.size()= ");
    qor::text::string_writer_t<qor::string16_t>(text) << bytes.size();
    scope.start(tracer, text);
  }
  // Empty bytes give no reader, and no libxml2 call is made.
  if (bytes.empty()) return nullptr;
  // libxml2 takes the size as int, so sizes beyond its range throw here instead of being cut.
  const int size = boost::numeric_cast<int>(bytes.size());
  return std::make_unique<XmlReader>(tracer, bytes.data(), size);
}

// One routing scope covers the whole walk, so each ReadNext inside skips opening its own.
cEntAppControlRulesCollection ReadFromStorage(const qor::objptr_t<qor::ITracer>& tracer, XmlReader& reader) {
  const XmlReader::errors_routed_t routed(reader);
  cEntAppControlRulesCollection collection;
  reader.ReadNext();
  // ApplicationControl must be the first node that is not passed over.
  if (!reader.is_start("ApplicationControl")) Fail(lines::missing_root);
  // Version may be empty.
  Store(reader.Attribute("Version"), collection.m_version);
  reader.ReadNext();
  // RuleCollection must be the first node inside the root.
  if (!reader.is_start("RuleCollection")) Fail(lines::missing_root);

  // The list ends only at its own end tag: any other node would leave the rules after it unread.
  if (!reader.is_empty_element()) {
    cVector<cEntAppControlRuleWithCategory>& rules = collection.m_rules;
    // Each Rule start tag adds a record; the first node that is not one ends the list.
    for (reader.ReadNext(); reader.is_start("Rule"); reader.ReadNext()) {
      cEntAppControlRuleWithCategory* record = rules.append();
      if (record == nullptr) throw std::bad_alloc();
      ReadRule(tracer, reader, *record);
      // A rule with no criteria, or whose conditions were all dropped, is traced and removed; a
      // Rule whose one Condition holds only unknown parts ends here.
      if (record->m_category.m_criteria.empty()) {
        TraceOddity(tracer, [&](qor::trace_stream_t& stream) {
          stream << "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadFromStorage] "
                 << "Rule '" << record->m_rule.m_name.ToString16() << "' has no criterions. Will be erased";
        });
        rules.resize(rules.count() - 1);
      }
    }
    // Anything but the RuleCollection end tag after the rules is refused.
    if (!reader.is_end("RuleCollection")) Fail(lines::not_a_rule);
  }
  // Reading to the end lets libxml2 find a broken rest, and finds a second rule collection.
  reader.ReadNext();
  // The root must close right after the rule collection.
  if (!reader.is_end("ApplicationControl")) Fail(lines::content_after_rules);
  reader.ReadNext();
  // Only the end of input may follow the root.
  if (reader.node_type() != end_of_input) Fail(lines::content_after_rules);
  return collection;
}

}  // namespace appcontrol::import_export
