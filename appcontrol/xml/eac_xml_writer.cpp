/*
 * Turns application-control rules into the rules XML document through libxml2's text writer.
 * CreateXmlWriter writes the declaration, the ApplicationControl root with its Version, and the
 * RuleCollection. WriteRule writes each rule as a Rule element of attributes, followed by one
 * Condition element per criterion whose parts become child elements. element_scope_t opens and
 * closes elements, so nesting follows C++ scopes and a throw closes whatever is open. Each text
 * attribute passes through ToXmlUtf8 into buffers in xml_output_t that the document reuses, while
 * enumerated values become names looked up in tables by FindValue. WriteRulesXml must follow
 * CreateXmlWriter: it ends the document, dumps it to memory and copies the bytes into a blob.
 */
#include "appcontrol/xml/eac_xml_writer.h"

#include <algorithm>
#include <new>

#include "appcontrol/xml/eac_xml_format.h"
#include "appcontrol/xml/libxml_init.h"
#include "qor/exception/exception.h"
#include "qor/text/code_point.h"
#include "qor/text/string_writer.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_scope.h"

namespace appcontrol::import_export {

namespace {

// File name given with each failure code to qor::CheckFailedException.
constexpr const char writer_file[] = "appcontrol/xml/eac_xml_writer";

namespace lines {
// Failure codes, each passed with writer_file by Fail or by a direct throw, so that the exception
// tells which check refused the data.
constexpr int32_t no_text_writer = 25;
constexpr int32_t no_document = 26;
constexpr int32_t start_document = 27;
constexpr int32_t end_document = 31;
constexpr int32_t element_without_writer = 50;
constexpr int32_t start_element = 51;
constexpr int32_t write_attribute = 56;
constexpr int32_t character_not_allowed = 58;
constexpr int32_t empty_rule_name = 92;
constexpr int32_t value_without_name = 132;
constexpr int32_t empty_file_name = 199;
constexpr int32_t empty_file_version = 204;
constexpr int32_t empty_application_name = 210;
constexpr int32_t empty_application_version = 215;
constexpr int32_t empty_vendor = 221;
constexpr int32_t empty_hash = 240;
constexpr int32_t empty_category_uid = 262;
constexpr int32_t criterion_type = 279;
constexpr int32_t criterion_without_part = 281;
}  // namespace lines

// Throws for the given failure code; being [[noreturn]], callers need no path after it.
[[noreturn]] void Fail(int32_t line) { throw qor::CheckFailedException(writer_file, line); }

// libxml2 takes text as xmlChar, an unsigned char; the bytes pass unchanged.
const xmlChar* Xml(const char* text) noexcept { return reinterpret_cast<const xmlChar*>(text); }

// The text writer with the buffers that every attribute text passes through, kept for the
// whole document so that writing an attribute does not allocate.
struct xml_output_t {
  xmlTextWriterPtr handle;
  // Output of ToXmlUtf8 for the attribute being written, overwritten by each WriteText.
  qor::string8_t utf8;
  // Buffer in which WriteJoined builds a list attribute before converting it.
  qor::string16_t joined;
};

// Opens an element and closes it when the scope ends, also when a failure unwinds the writing.
class element_scope_t {
 public:
  // If either check throws, the destructor never runs, so no element is ended that was not
  // started.
  element_scope_t(xml_output_t& writer, const char* name) : writer_(writer.handle) {
    if (writer_ == nullptr) Fail(lines::element_without_writer);
    if (xmlTextWriterStartElement(writer_, Xml(name)) < 0) Fail(lines::start_element);
  }
  element_scope_t(const element_scope_t&) = delete;
  element_scope_t& operator=(const element_scope_t&) = delete;
  // Ends the innermost open element, which is correct because locals are destroyed in reverse
  // order of construction.
  ~element_scope_t() { xmlTextWriterEndElement(writer_); }

 private:
  xmlTextWriterPtr writer_;
};

// The UTF-8 form of the text in `out`, or false at a character that XML 1.0 does not allow
// (a control other than tab, LF and CR, a lone surrogate, U+FFFE, U+FFFF): libxml2 would drop
// the whole tree for it and answer success. ASCII, nearly every unit of a rule, takes no call.
bool ToXmlUtf8(const char16_t* first, const char16_t* last, qor::string8_t& out) {
  // At most three bytes a unit: a surrogate pair's four bytes come from two units.
  const auto units = static_cast<uint64_t>(last - first);
  // Keeps units * 3 within the buffer's size type before it is narrowed to uint32_t.
  if (units > qor::string8_t::max_size / 3) throw std::bad_alloc();
  // Sized for the worst case and trimmed below. For u"aé", 2 units reserve 6 bytes, the loop
  // writes 1 + 2, and the buffer ends at 3.
  out.resize(static_cast<uint32_t>(units * 3));
  char* const begin = out.data();
  char* to = begin;
  for (const char16_t* p = first; p != last;) {
    const char16_t unit = *p;
    if (unit < 0x80) {
      if (unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D) return false;
      *to++ = static_cast<char>(unit);
      ++p;
      continue;
    }
    // Beyond ASCII, the decoder gives the code point and the number of units it used, so a
    // surrogate pair becomes one supplementary code point written as four bytes.
    const qor::text::decoded_t c = qor::text::utf16_decode(p, last);
    const uint32_t cp = c.code_point;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    to += qor::text::utf8_encode(cp, to);
    p += c.length;
  }
  out.resize(static_cast<uint32_t>(to - begin));
  return true;
}

void WriteText(xml_output_t& writer, const char* name, const char16_t* first, const char16_t* last) {
  // A refused text throws with the attribute's name here instead of reaching libxml2.
  if (!ToXmlUtf8(first, last, writer.utf8))
    throw qor::CheckFailedException(writer_file, lines::character_not_allowed)
        << "attribute " << name << " holds a character that XML does not allow";
  // ToXmlUtf8 refuses U+0000, so utf8 holds no NUL from the input and c_str() passes the whole
  // text.
  if (xmlTextWriterWriteAttribute(writer.handle, Xml(name), Xml(writer.utf8.c_str())) < 0)
    Fail(lines::write_attribute);
}

void WriteText(xml_output_t& writer, const char* name, const cStringObj& value) {
  // The string's length bounds the text, not a terminator.
  WriteText(writer, name, value.c_str(), value.c_str() + value.length());
}

// A text the reader refuses when empty.
void WriteRequiredText(xml_output_t& writer, const char* name, const cStringObj& value, int32_t emptyLine) {
  // An empty value throws before anything of it is written.
  if (value.empty()) Fail(emptyLine);
  WriteText(writer, name, value);
}

void WriteName(xml_output_t& writer, const char* name, std::span<const name_row_t> table, uint32_t value) {
  // Maps the numeric value to its name through the table, and a value without a row throws rather
  // than writing a number. The name is written as is, without ToXmlUtf8.
  const name_row_t* row = FindValue(table, value);
  if (row == nullptr) Fail(lines::value_without_name);
  if (xmlTextWriterWriteAttribute(writer.handle, Xml(name), Xml(row->name)) < 0) Fail(lines::write_attribute);
}

// The texts joined with "," into the output's buffer, written when not empty.
void WriteJoined(xml_output_t& writer, const char* name, const cVector<cStringObj>& texts) {
  qor::string16_t& joined = writer.joined;
  // Cleared first because the same buffer serves every list in the document.
  joined.clear();
  for (const cStringObj& text : texts) {
    // A comma goes before every text but the first, so {"a","b","c"} gives "a,b,c". An empty
    // vector, or one holding a single empty text, leaves the buffer empty, and no attribute is
    // written.
    if (&text != texts.begin()) joined.append(u",", 1);
    joined.append(text.c_str(), text.length());
  }
  if (!joined.empty()) WriteText(writer, name, joined.data(), joined.data() + joined.size());
}

// The application type of the first include criterion.
uint32_t RuleTarget(const cVector<cEntAppControlCriterion>& criteria) noexcept {
  // Criteria are searched in order; with no include criterion, or no criteria at all, the target
  // is binary_target.
  for (const cEntAppControlCriterion& criterion : criteria)
    if (criterion.m_inclusionType == include_criterion) return criterion.m_applicationType;
  return binary_target;
}

void WriteFileInfoParts(xml_output_t& writer, const cEntAppControlCriterionFileInfo& info) {
  // Any of the five use flags opens Metadata, and each flag adds its own attribute.
  const bool metadata = info.m_useFileName || info.m_useFileVersion || info.m_useProductName ||
                        info.m_useProductVersion || info.m_useVendor;
  if (metadata) {
    element_scope_t element(writer, "Metadata");
    if (info.m_useFileName) WriteRequiredText(writer, "FileName", info.m_fileName, lines::empty_file_name);
    if (info.m_useFileVersion) {
      WriteRequiredText(writer, "FileVersion", info.m_fileVersion.m_rawValue, lines::empty_file_version);
      // A version operation is written only beside its version.
      WriteName(writer, "FileVersionOperation", version_operation_names, info.m_fileVersionOperation);
    }
    if (info.m_useProductName)
      WriteRequiredText(writer, "ApplicationName", info.m_productName, lines::empty_application_name);
    if (info.m_useProductVersion) {
      WriteRequiredText(writer, "ApplicationVersion", info.m_productVersion.m_rawValue,
                        lines::empty_application_version);
      WriteName(writer, "ApplicationVersionOperation", version_operation_names, info.m_productVersionOperation);
    }
    if (info.m_useVendor) WriteRequiredText(writer, "Vendor", info.m_vendor, lines::empty_vendor);
  }
  if (info.m_useYeltStatus) {
    element_scope_t element(writer, "Yelt");
    WriteName(writer, "Status", yelt_status_names, info.m_yeltStatus);
  }
  const bool certificate =
      info.m_useCertificateThumbprint || info.m_useCertificateSubject || info.m_useCertificateIssuer;
  // The file-information part needs an element of its own even when nothing of it is in use.
  if (certificate || (!metadata && !info.m_useYeltStatus)) {
    // With every flag off, this writes an empty Certificate element, so the file-information part
    // always yields at least one element.
    element_scope_t element(writer, "Certificate");
    if (info.m_useCertificateThumbprint) WriteText(writer, "Thumbprint", info.m_certificateThumbprint);
    if (info.m_useCertificateSubject) WriteText(writer, "Subject", info.m_certificateSubject);
    if (info.m_useCertificateIssuer) WriteText(writer, "Issuer", info.m_certificateIssuer);
  }
}

void WriteCondition(xml_output_t& writer, const cEntAppControlCriterion& criterion) {
  // Opened before the checks below, so a failure unwinds with this element closed.
  element_scope_t element(writer, "Condition");
  WriteName(writer, "Type", inclusion_names, criterion.m_inclusionType);
  if (!criterion.m_sampleFilePath.empty()) WriteText(writer, "SourceFilePath", criterion.m_sampleFilePath);
  // Only file criteria can be written; any other type throws.
  if (criterion.m_criterionType != file_criterion_type) Fail(lines::criterion_type);
  // The from_xml bit is dropped as it is not a part. A mask with no part left throws rather than
  // writing a Condition without parts.
  const uint32_t parts = criterion.m_criterionMask & ~criterion_parts::from_xml;
  if (parts == 0) Fail(lines::criterion_without_part);

  if (parts & criterion_parts::file_info) WriteFileInfoParts(writer, criterion.m_fileInfo);
  if (parts & criterion_parts::hash) {
    element_scope_t part(writer, "Hash");
    WriteRequiredText(writer, "SHA256", criterion.m_fileHash, lines::empty_hash);
  }
  if (parts & criterion_parts::path) {
    element_scope_t part(writer, "Path");
    WriteText(writer, "FilePath", criterion.m_fullName);
    // CmdLine is written only inside Path, so its bit without the path bit writes nothing.
    if (parts & criterion_parts::command_line) WriteText(writer, "CmdLine", criterion.m_commandLine);
  }
  if (parts & criterion_parts::category) {
    element_scope_t part(writer, "QxCategory");
    WriteRequiredText(writer, "Uid", criterion.m_qxCategory, lines::empty_category_uid);
  }
  if (parts & criterion_parts::storage) {
    element_scope_t part(writer, "Storage");
    WriteName(writer, "Type", storage_names, criterion.m_storageType);
  }
}

void WriteRule(xml_output_t& writer, const cEntAppControlRuleWithCategory& record) {
  const cEntAppControlRule& rule = record.m_rule;
  const cVector<cEntAppControlCriterion>& criteria = record.m_category.m_criteria;
  // Checked before the Rule element opens, so an unnamed rule throws without starting one.
  if (rule.m_name.empty()) Fail(lines::empty_rule_name);

  element_scope_t element(writer, "Rule");
  WriteName(writer, "State", rule_state_names, rule.m_state);
  WriteText(writer, "Name", rule.m_name);
  if (!rule.m_description.empty()) WriteText(writer, "Description", rule.m_description);
  // The target comes from the first include criterion: criteria [exclude, include of type X] give
  // X.
  WriteName(writer, "Target", target_names, RuleTarget(criteria));
  // A rule with any allow SID or allow user is written as allow with its allow lists; otherwise
  // the deny lists are written. action_names is looked up with 1 for allow and 0 for deny.
  const bool allow = !rule.m_allowSids.empty() || !rule.m_allowUsers.empty();
  WriteName(writer, "Action", action_names, allow);
  WriteJoined(writer, "Principals", allow ? rule.m_allowSids : rule.m_denySids);
  WriteJoined(writer, "Users", allow ? rule.m_allowUsers : rule.m_denyUsers);
  // These flags are written only when set; false flags are left out.
  if (rule.m_isSystem) WriteName(writer, "IsSystem", boolean_names, true);
  if (rule.m_treatAsTrustedUpdater) WriteName(writer, "TrustedUpdater", boolean_names, true);
  if (rule.m_forceInheritTrustedUpdater) WriteName(writer, "FiTrustedUpdater", boolean_names, true);

  // Conditions follow the rule's attributes as children of Rule, in criterion order.
  for (const cEntAppControlCriterion& criterion : criteria) WriteCondition(writer, criterion);
}

}  // namespace

// libxml2 is initialised before the writer is created, and xmlNewTextWriterDoc stores the new
// document in document_. Compression 0 keeps the document uncompressed.
XmlWriter::XmlWriter() {
  InitLibxml();
  writer_ = xmlNewTextWriterDoc(&document_, 0);
  if (writer_ == nullptr) Fail(lines::no_text_writer);
  if (document_ == nullptr) Fail(lines::no_document);
}

XmlWriter::~XmlWriter() {
  // The writer is freed before the document it writes into.
  if (writer_ != nullptr) xmlFreeTextWriter(writer_);
  if (document_ != nullptr) xmlFreeDoc(document_);
}

std::unique_ptr<XmlWriter> CreateXmlWriter(const qor::objptr_t<qor::ITracer>& tracer,
                                           const cVector<cEntAppControlRuleWithCategory>& rules,
                                           const cStringObj& version, uint32_t lastIndex) {
  qor::trace_scope_t scope(scope_trace_level);
  // The trace message is built, and the scope started, only when the level is enabled.
  if (qor::IsTraceLevelEnabled(tracer.get(), scope_trace_level)) {
    qor::string16_t text(u"EAC_IMPORT_EXPORT\t[appcontrol::import_export::CreateXmlWriter] rules.size() = ");
    qor::text::string_writer_t<qor::string16_t>(text) << rules.count();
    scope.start(tracer, text);
  }

  auto xml = std::make_unique<XmlWriter>();
  // One pair of buffers serves the whole document, so attribute writing reuses them.
  xml_output_t writer{xml->writer(), {}, {}};
  // Declares XML 1.0 in UTF-8, the encoding ToXmlUtf8 produces.
  if (xmlTextWriterStartDocument(writer.handle, "1.0", "UTF-8", nullptr) < 0) Fail(lines::start_document);
  // Indentation off, so no white space is written between elements.
  xmlTextWriterSetIndent(writer.handle, 0);
  {
    // Root and collection close in reverse order at the block's end, before the writer is
    // returned. If a rule throws, they close during unwinding and the XmlWriter is freed.
    element_scope_t root(writer, "ApplicationControl");
    WriteText(writer, "Version", version);
    element_scope_t collection(writer, "RuleCollection");
    if (!rules.empty()) {
      // Writes rules 0 through min(count - 1, lastIndex). With 5 rules, lastIndex 2 writes 3 rules
      // and 0xFFFFFFFF writes all 5. The empty check keeps count - 1 from wrapping.
      const uint32_t last = std::min(rules.count() - 1, lastIndex);
      for (uint32_t i = 0; i <= last; ++i) WriteRule(writer, rules[i]);
    }
  }
  return xml;
}

qor::blob_t WriteRulesXml(const qor::objptr_t<qor::ITracer>& tracer,
                          const cVector<cEntAppControlRuleWithCategory>& rules, const cStringObj& version,
                          uint32_t lastIndex) {
  std::unique_ptr<XmlWriter> xml = CreateXmlWriter(tracer, rules, version, lastIndex);
  // libxml2 reports a text it refused only here, having dropped the tree.
  if (xmlTextWriterEndDocument(xml->writer()) < 0) Fail(lines::end_document);
  xmlChar* dump = nullptr;
  int size = 0;
  // Serialises the ended document; a null dump is treated as running out of memory.
  xmlDocDumpMemory(xml->document(), &dump, &size);
  if (dump == nullptr) throw std::bad_alloc();
  // Frees the dump with xmlFree on every exit from here, including a throw from the copy below.
  const std::unique_ptr<xmlChar, xmlFreeFunc> dumped(dump, xmlFree);
  // The tree, several times the size of its text, goes before the blob is taken: the blob then
  // comes from memory the tree has just given back rather than from fresh pages, and the two
  // never hold memory at the same time.
  xml.reset();
  qor::blob_t bytes;
  // Copies exactly the size bytes reported by the dump.
  bytes.append(dump, dump + size);
  return bytes;
}

}  // namespace appcontrol::import_export
