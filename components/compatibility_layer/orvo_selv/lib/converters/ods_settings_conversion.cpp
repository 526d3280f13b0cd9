/*
 * Converts the on-demand scan user data between the framework structure and the settings record's
 * byte vector, which holds the structure's JSON text. Reading parses those bytes through the
 * structure's descriptor. Writing serializes the structure, copies the text into a fresh vector
 * and only then assigns that vector to the record.
 */
#include "converters/ods_settings_conversion.h"

#include <cstring>
#include <exception>
#include <new>

#include "components/compatibility_layer/tollen/results.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/exception/handle_exception.h"
#include "qor/meta/anyptr_helpers.h"

namespace product::antimalware {

namespace {
constexpr const char reader_prefix[] = "product::antimalware::GetOdsUserData";
constexpr const char writer_prefix[] = "product::antimalware::SetOdsUserData";
}  // namespace

qor::antimalware::OdsUserData GetOdsUserData(qor::IServiceLocator* locator, const cODSSettings& settings) {
  // No bytes means no stored user data, so the defaults come back without a parse or a trace.
  if (settings.m_userData.count() == 0) return {};
  qor::antimalware::OdsUserData data;
  try {
    // The count bounds the text, so the bytes need no terminating zero.
    const qor::string8_t text(reinterpret_cast<const char*>(settings.m_userData.begin()), settings.m_userData.count());
    meta::helpers::FromJson(locator, text, qor::antimalware::ods_user_data_id, &data);
  } catch (const std::exception&) {
    // A step that answers lack of memory as its result ran out of memory all the same.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, reader_prefix);
    return {};
  }
  return data;
}

qor::result_t SetOdsUserData(qor::IServiceLocator* locator, cODSSettings& settings,
                             const qor::antimalware::OdsUserData& data) {
  try {
    const qor::StructDescriptor* descriptor =
        qor::anyptr_helpers::FindStructDescriptor(locator, qor::antimalware::ods_user_data_id);
    const qor::string8_t text = meta::helpers::ToJsonOrThrow(
        locator, qor::struct_view_t{const_cast<qor::antimalware::OdsUserData*>(&data), descriptor, nullptr});
    cVector<uint8_t> bytes;
    tq::ThrowIfFailed(bytes.resize(static_cast<uint32_t>(text.size())));
    // An empty text copies nothing, so memcpy is not called with the empty vector's begin.
    if (!text.empty()) std::memcpy(bytes.begin(), text.data(), text.size());
    // The record is touched only here, after the whole copy succeeded, so an earlier throw leaves
    // its bytes as they were.
    tq::ThrowIfFailed(settings.m_userData.assign(bytes));
  } catch (...) {
    return qor::HandleCurrentException(locator, writer_prefix);
  }
  return qor::results::ok;
}

}  // namespace product::antimalware
