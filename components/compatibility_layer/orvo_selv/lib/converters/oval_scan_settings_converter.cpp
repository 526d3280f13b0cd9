/*
 * Converts the OVAL scan task's settings between a profile's product structure and the
 * compatibility structure. Package content and variables pass through the OVAL service's blob
 * storage for that profile. GetSettings loads the blob that each record's reference names, or
 * keeps a plain location as the URL. ApplySettings stores each package's content and variables as
 * blobs and writes references to them into the records. Both directions derive the profile name
 * once through OwnerOf and open the storage again for every blob. The other members go through
 * shared policy helpers that carry each member's mandatory and locked bits beside its value.
 */
#include "converters/oval_scan_settings_converter.h"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "oval/helpers.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"
#include "qor/text/conversion.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Reported together with one of the constants below in every exception that names a location, so
// each failure point can be told apart.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/oval_scan_settings_converter";
constexpr int32_t read_content_open_line = 82;
constexpr int32_t read_content_load_line = 86;
constexpr int32_t read_variables_open_line = 97;
constexpr int32_t read_variables_load_line = 101;
constexpr int32_t blob_url_line = 168;
constexpr int32_t write_content_open_line = 173;
constexpr int32_t write_content_store_line = 176;
constexpr int32_t write_variables_open_line = 189;
constexpr int32_t write_variables_store_line = 192;
constexpr int32_t read_settings_line = 226;
constexpr int32_t write_settings_line = 259;

// Trace level for the per-package and per-blob messages of both directions; each prefix names the
// direction that writes the message.
constexpr int32_t package_trace_level = 700;
constexpr const char* to_qor_prefix =
    "[dremo_settings_compatibility::orvo::`anonymous-namespace'::to_qor::ConvertPackage] ";
constexpr const char* to_tollen_prefix =
    "[dremo_settings_compatibility::orvo::`anonymous-namespace'::to_tollen::ConvertPackage] ";

// Scan modes accepted in both directions, each mapped to the same number, labelled with the two
// enum types.
constexpr EnumRow scan_mode_rows[] = {{0, 0}, {2, 2}, {1, 1}};
constexpr EnumTable scan_modes{scan_mode_rows, "enum app_ctrl::oval_scanner::oval_scan_task::ScanMode",
                               "enum dremo_settings_compatibility::orvo::OvalScanTask::ScanMode"};
// Definition classes 0 to 5; definitions and directives share this table in both directions.
constexpr EnumTable definition_classes{values_below<6>, "enum app_ctrl::oval_scanner::oval_scan_task::DefinitionClass",
                                       "enum dremo_settings_compatibility::orvo::OvalScanTask::DefinitionClass"};

using Settings = OvalScanTask::OvalScanTaskSettings;
using Product = cStructF2951EBF;

// The profile the blobs belong to, by its name: UTF-8 for the OVAL service, UTF-16 inside the
// references.
struct Owner {
  qor::string8_t name;
  qor::string16_t text;
};

// Both forms come from one conversion chain: the profile name goes to UTF-8 first, and the UTF-16
// text is made from that UTF-8. Running out of memory surfaces as std::bad_alloc; any other
// failing conversion surfaces as a ResultCodeException carrying its result.
Owner OwnerOf(const cTmProfileInfo& profile) {
  Owner owner;
  tq_qor::ToQorString8(profile.m_profileName, owner.name);
  const qor::result_t converted =
      qor::text::Utf8ToUtf16(owner.name.data(), static_cast<uint32_t>(owner.name.size()), owner.text);
  if (converted == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(converted)) throw qor::ResultCodeException(converted);
  return owner;
}

// The lines of one blob's failures.
struct BlobLines {
  // The open and the load or store are passed separate locations, so a content failure and a
  // variables failure report different places.
  int32_t open;
  int32_t transfer;
};

// Opens the storage named by the profile's UTF-8 name; a failing open throws with the caller's
// location, so nothing is loaded or stored for that blob.
qor::objptr_t<IOvalBlobStorage> OpenStorage(IOvalService& service, const Owner& owner, int32_t line) {
  qor::objptr_t<IOvalBlobStorage> storage;
  const qor::result_t opened = service.OpenBlobStorage(owner.name, storage.put());
  if (qor::failed(opened)) throw qor::CheckResultFailedException(source_file, line, opened);
  return storage;
}

namespace to_qor {

// Opens the storage for this blob alone, takes the blob id out of the reference and loads that
// blob whole; the id is traced before the load, so a failing load can be matched to it.
qor::blob_t LoadBlob(IOvalService& service, qor::ITracer* tracer, const Owner& owner,
                     const qor::string16_t& reference, const BlobLines& lines) {
  const qor::objptr_t<IOvalBlobStorage> storage = OpenStorage(service, owner, lines.open);
  const qor::string8_t id = oval::helpers::BlobIdOfReference(reference);
  qor::trace_parts(tracer, package_trace_level, to_qor_prefix, "blob id: ", id);
  qor::blob_t data;
  const qor::result_t loaded = storage->Load(id, data);
  if (qor::failed(loaded)) throw qor::CheckResultFailedException(source_file, lines.transfer, loaded);
  return data;
}

// Appends one package per record, in record order. Example: a record whose location is a blob
// reference and whose variables reference is empty gives a package with the loaded data, an empty
// URL and useVariables false, and no variables load takes place.
void ConvertPackage(IOvalService& service, qor::ITracer* tracer, const Owner& owner,
                    const qor::types::vector_t<OvalPackageRecord>& records,
                    qor::types::vector_t<OvalScanTask::Package>& packages) {
  packages.reserve(records.size());
  for (const OvalPackageRecord& record : records) {
    qor::trace_parts(tracer, package_trace_level, to_qor_prefix, "processing url: ", record.m_location);
    OvalScanTask::Package package;
    if (oval::helpers::IsBlobReference(record.m_location))
      package.data = LoadBlob(service, tracer, owner, record.m_location,
                              {read_content_open_line, read_content_load_line});
    else
      package.url = record.m_location;
    package.useVariables = !record.m_variablesReference.empty();
    // The switch comes only from the variables reference being non-empty; an empty one leaves the
    // variables blob unread.
    if (package.useVariables)
      package.variables = LoadBlob(service, tracer, owner, record.m_variablesReference,
                                   {read_variables_open_line, read_variables_load_line});
    package.defLink = record.m_definitionLink;
    package.description = record.m_description;
    // A load that throws ends the whole read; packages already appended are lost with the
    // unfinished settings.
    packages.push_back(package);
  }
}

}  // namespace to_qor

namespace to_tollen {

// Builds the reference to a stored blob; none for an id that a read would not take back.
using ReferenceBuilder = std::optional<qor::string16_t> (*)(const qor::string16_t& owner, const qor::string8_t& id);

// The reference to the blob that the storage keeps for the data. A failing store, or an id
// that a read of the reference would not give back (none at all included), fails like a
// failing open: the reference would name no blob, or another one.
qor::string16_t StoreBlob(IOvalService& service, qor::ITracer* tracer, const Owner& owner, const qor::blob_t& data,
                          const BlobLines& lines, ReferenceBuilder reference_to) {
  // Store fills in the id of the kept blob; the id is then traced and turned into a reference with
  // the profile's UTF-16 name.
  const qor::objptr_t<IOvalBlobStorage> storage = OpenStorage(service, owner, lines.open);
  qor::string8_t id;
  const qor::result_t stored = storage->Store(data, id);
  if (qor::failed(stored)) throw qor::CheckResultFailedException(source_file, lines.transfer, stored);
  qor::trace_parts(tracer, package_trace_level, to_tollen_prefix, "blob id: ", id);
  std::optional<qor::string16_t> reference = reference_to(owner.text, id);
  // A builder that answers no reference throws with the store's location and an unexpected result;
  // the blob is already stored, but no record points at it.
  if (!reference) throw qor::CheckResultFailedException(source_file, lines.transfer, qor::results::unexpected);
  return std::move(*reference);
}

// Builds the product records from the packages through BuildProductList; the lambda fills one
// record per package.
void ConvertPackage(IOvalService& service, qor::ITracer* tracer, const Owner& owner,
                    const qor::types::vector_t<OvalScanTask::Package>& packages,
                    qor::types::vector_t<OvalPackageRecord>& member) {
  BuildProductList(member, packages, [&](const OvalScanTask::Package& package, OvalPackageRecord& record) {
    qor::trace_parts(tracer, package_trace_level, to_tollen_prefix, "processing url: ", package.url, ", data blob ",
                     package.data.empty() ? "" : "not ", "empty");
    // Without content, the URL becomes the location as given; with content, the URL is ignored and
    // the location becomes the reference to the stored content.
    if (package.data.empty()) {
      if (oval::helpers::IsBlobReference(package.url)) throw qor::CheckFailedException(source_file, blob_url_line);
      record.m_location = package.url;
    } else {
      record.m_location = StoreBlob(service, tracer, owner, package.data,
                                    {write_content_open_line, write_content_store_line},
                                    oval::helpers::ContentBlobReference);
    }
    // When the switch is on, the variables are stored even if empty, so a later read finds a
    // non-empty reference and turns the switch back on.
    if (package.useVariables)
      record.m_variablesReference =
          StoreBlob(service, tracer, owner, package.variables,
                    {write_variables_open_line, write_variables_store_line}, oval::helpers::VariablesBlobReference);
    record.m_definitionLink = package.defLink;
    record.m_description = package.description;
    // Every record gets a report reference built from the profile's UTF-16 name alone, so it is
    // the same for all packages of the profile.
    record.m_reportReference = oval::helpers::ReportReference(owner.text);
  });
}

}  // namespace to_tollen

// Copies id, description and version as they are; only the class goes through the definition class
// table.
void ReadDefinition(const cOvalScanDefinition& record, OvalScanTask::Definition& definition) {
  definition.id = record.m_id;
  definition.description = record.m_description;
  definition.version = record.m_version;
  definition.definitionClass =
      ConvertEnum(definition_classes, ConversionDirection::ProductToCompatibility, record.m_class);
}

void WriteDefinition(const OvalScanTask::Definition& definition, cOvalScanDefinition& record) {
  record.m_id = definition.id;
  record.m_description = definition.description;
  record.m_version = definition.version;
  record.m_class = ConvertEnum(definition_classes, ConversionDirection::CompatibilityToProduct, definition.definitionClass);
}

// A directive's switches, in the order both records hold them.
struct DirectiveSwitch {
  // Pairs a product byte with the compatibility flag it stands for, so both directions walk the
  // same table.
  uint8_t cOvalScanDirective::*product;
  qor::bool_t OvalScanTask::Directive::*compatibility;
};
constexpr DirectiveSwitch directive_switches[] = {
    {&cOvalScanDirective::m_includeTrue, &OvalScanTask::Directive::includeTrueDefinition},
    {&cOvalScanDirective::m_includeFalse, &OvalScanTask::Directive::includeFalseDefinition},
    {&cOvalScanDirective::m_includeUnknown, &OvalScanTask::Directive::includeUnknownDefinition},
    {&cOvalScanDirective::m_includeError, &OvalScanTask::Directive::includeErrorDefinition},
    {&cOvalScanDirective::m_includeNotEvaluated, &OvalScanTask::Directive::includeNotEvaluatedDefinition},
    {&cOvalScanDirective::m_includeNotApplicable, &OvalScanTask::Directive::includeNotApplicableDefinition},
    {&cOvalScanDirective::m_useDirective, &OvalScanTask::Directive::useDirective}};

void ReadDirective(const cOvalScanDirective& record, OvalScanTask::Directive& directive) {
  // Any non-zero byte reads as true; for example, a stored 5 gives true and is written back as 1.
  for (const DirectiveSwitch& entry : directive_switches) directive.*entry.compatibility = record.*entry.product != 0;
  directive.definitionClass =
      ConvertEnum(definition_classes, ConversionDirection::ProductToCompatibility, record.m_class);
}

// Writes exactly 0 or 1 for each switch, then the class through the same table as the read.
void WriteDirective(const OvalScanTask::Directive& directive, cOvalScanDirective& record) {
  for (const DirectiveSwitch& entry : directive_switches) record.*entry.product = directive.*entry.compatibility ? 1 : 0;
  record.m_class = ConvertEnum(definition_classes, ConversionDirection::CompatibilityToProduct, directive.definitionClass);
}

// Appends one element per record and lets convert fill it in place, then copies the member's
// policy flags from its field into out.
template <typename Record, typename Element, typename Convert>
void ReadList(PolicyValue<qor::types::vector_t<Element>>& out, tq_qor::StructContext<Product>& context,
              const qor::types::vector_t<Record>& member, Convert&& convert) {
  out.QXPOLV_Val.reserve(member.size());
  for (const Record& record : member) convert(record, out.QXPOLV_Val.emplace_back());
  detail::ReadPolicyFlags(out, context.Field(member));
}

// The list is built before the flags are set, so a conversion that throws leaves the member's
// mandatory and locked bits unchanged.
template <typename Record, typename Element, typename Convert>
void WriteList(tq_qor::StructContext<Product>& context, qor::types::vector_t<Record>& member,
               const PolicyValue<qor::types::vector_t<Element>>& value, Convert&& convert) {
  BuildProductList(member, value.QXPOLV_Val, convert);
  context.Field(member).SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

}  // namespace

// Looks the OVAL service up once; the converter then uses it for every blob of a call.
OvalScanSettingsConverter::OvalScanSettingsConverter(qor::IServiceLocator* locator)
    : LocatorTracerPair(locator), ovalService(qor::GetInterface<IOvalService>(locator)) {}

Settings OvalScanSettingsConverter::GetSettings(IProfileSettingsAccess& access) const {
  // Reads through the access's indexing, while ApplySettings asks for the profile for writing;
  // CheckedSettings reports failures at read_settings_line.
  cTmProfileInfo& profile = access[OwnProfile<OvalScanSettingsConverter>().name];
  Product& product = compatibility_layer::CheckedSettings<Product>(profile, {source_file, read_settings_line});
  const Owner owner = OwnerOf(profile);
  Settings settings;
  tq_qor::StructContext<Product> context(product);

  // The package list is converted into the value first and its flags are read separately, because
  // to_qor::ConvertPackage handles only the list.
  to_qor::ConvertPackage(*ovalService, tracer.get(), owner, product.m_packages, settings.packages.QXPOLV_Val);
  detail::ReadPolicyFlags(settings.packages, context.Field(product.m_packages));
  // The scan mode goes through scan_modes, the same table ApplySettings uses.
  ReadPolicyEnum(settings.scan_mode, context.Field(product.m_scanMode), scan_modes);
  ReadList(settings.definitions, context, product.m_definitions, ReadDefinition);
  ReadPolicyValue(settings.useDirectives, context.Field(product.m_useDirectives));
  ReadList(settings.directives, context, product.m_directives, ReadDirective);
  return settings;
}

void OvalScanSettingsConverter::ApplySettings(const Settings& settings, IProfileSettingsAccess& access) const {
  cTmProfileInfo& profile = access.GetProfileForWrite(OwnProfile<OvalScanSettingsConverter>().name);
  Product& product = compatibility_layer::CheckedSettings<Product>(profile, {source_file, write_settings_line});
  const Owner owner = OwnerOf(profile);
  tq_qor::StructContext<Product> context(product);

  {
    // Held, not called, while the packages are stored.
    const qor::objptr_t<IOvalPackageHost> packageHost = qor::GetInterface<IOvalPackageHost>(locator.get());
    to_tollen::ConvertPackage(*ovalService, tracer.get(), owner, settings.packages.QXPOLV_Val, product.m_packages);
  }
  // The package flags are set only after every blob was stored, so a failing store leaves them as
  // they were.
  context.Field(product.m_packages).SetPolicyFlags(settings.packages.QXPOLV_Mnd, settings.packages.QXPOLV_ValLck);
  WritePolicyEnum(context.Field(product.m_scanMode), settings.scan_mode, scan_modes);
  WriteList(context, product.m_definitions, settings.definitions, WriteDefinition);
  WritePolicyValue(context.Field(product.m_useDirectives), settings.useDirectives);
  WriteList(context, product.m_directives, settings.directives, WriteDirective);
  // m_word112 is set to 1 on every write and carries the directives' mandatory and locked bits,
  // not bits of its own.
  const auto marker = context.Field(product.m_word112);
  marker.value() = 1;
  marker.SetPolicyFlags(settings.directives.QXPOLV_Mnd, settings.directives.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
