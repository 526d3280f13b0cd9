// The firewall's connections per application, both ways.
#include <cstdint>
#include <new>
#include <utility>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converters/common_conversion.h"
#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

// The one site handed to every address read and write in this file.
constexpr tq_qor::AddressCheckSite address_site{
    "components/compatibility_layer/orvo_selv/lib/converters/statistics/firewall_statistics_converter", 26, 52};

// Reads a product address into octets and an IPv6 zone, using the byte address-version width.
Statistics::IpAddress AddressOf(const cIpAddressStruct& address) {
  Statistics::IpAddress converted{};
  tq_qor::ReadIpAddress(address, tq_qor::AddressVersionWidth::byte, converted.octets, converted.zoneIPv6,
                        address_site);
  return converted;
}

// Only the two addresses go through a conversion; ports, direction, protocol, active time and byte
// counts are assigned as they are.
Statistics::FwConnection ConnectionOf(const cFwConnectionRecord& record) {
  Statistics::FwConnection connection{};
  connection.proto = record.m_proto;
  connection.direction = record.m_direction;
  connection.remotePort = record.m_remotePort;
  connection.localPort = record.m_localPort;
  connection.remoteIp = AddressOf(record.m_remoteIp);
  connection.localIp = AddressOf(record.m_localIp);
  connection.activeTime = record.m_activeTime;
  connection.inBytes = record.m_inBytes;
  connection.outBytes = record.m_outBytes;
  return connection;
}

void ReadConnections(const cVector<cFwConnectionRecord>& records, qor::types::vector_t<Statistics::FwConnection>& out) {
  // Reserving the product's count up front spares the loop any regrowth; connections are appended
  // in the product's order.
  out.reserve(records.count());
  for (const cFwConnectionRecord& record : records) out.push_back(ConnectionOf(record));
}

// The reverse of ReadConnections: it appends one product record per connection. The zone text is
// taken up to its first zero unit.
void WriteConnections(const qor::types::vector_t<Statistics::FwConnection>& connections,
                      cVector<cFwConnectionRecord>& records) {
  for (const Statistics::FwConnection& connection : connections) {
    cFwConnectionRecord& record = detail::AppendRecord(records);
    record.m_proto = connection.proto;
    record.m_direction = connection.direction;
    record.m_remotePort = connection.remotePort;
    record.m_localPort = connection.localPort;
    tq_qor::WriteIpAddress(connection.remoteIp.octets, connection.remoteIp.zoneIPv6, tq_qor::ZoneText::upToFirstZero,
                           record.m_remoteIp, address_site);
    tq_qor::WriteIpAddress(connection.localIp.octets, connection.localIp.zoneIPv6, tq_qor::ZoneText::upToFirstZero,
                           record.m_localIp, address_site);
    record.m_activeTime = connection.activeTime;
    record.m_inBytes = connection.inBytes;
    record.m_outBytes = connection.outBytes;
  }
}

}  // namespace

qor::anydescrptr_holder_t ConvertFirewall(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                          const cTaskStatistics& statistics) {
  const cStructBF8D1600& product = detail::As<cStructBF8D1600>(statistics);
  Statistics::Firewall converted{};
  // The common part (result, percent, start and finish times) is read before the application list.
  detail::ReadCommon(product, converted);
  converted.appStatistics.reserve(product.m_applications.count());
  for (const cFwApplicationRecord& record : product.m_applications) {
    // emplace_back returns the new element, which is then filled in place.
    Statistics::AppStatistics& application = converted.appStatistics.emplace_back();
    application.pid = record.m_pid;
    application.uniquePid = record.m_uniquePid;
    tq_qor::ToQorString(record.m_image, application.image);
    // Opened ports and connections share one record type, so they share one reader.
    ReadConnections(record.m_openedPorts, application.openedPorts);
    ReadConnections(record.m_connections, application.connections);
  }
  return detail::Wrap(locator, allocator, converted);
}

// The product's application list is replaced, not appended to; it is built aside, so a bad
// address or a refused allocation leaves the record as it was.
void ConvertFirewallBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  const Statistics::Firewall& converted = detail::Held<Statistics::Firewall>(statistics);
  cStructBF8D1600& product = detail::Target<cStructBF8D1600>(out);
  cVector<cFwApplicationRecord> applications;
  for (const Statistics::AppStatistics& application : converted.appStatistics) {
    // One product record per application, in the same order.
    cFwApplicationRecord& record = detail::AppendRecord(applications);
    record.m_pid = application.pid;
    record.m_uniquePid = application.uniquePid;
    record.m_image = tq_qor::ToTollenStringUpToFirstZero(application.image);
    WriteConnections(application.openedPorts, record.m_openedPorts);
    WriteConnections(application.connections, record.m_connections);
  }
  // WriteCommon can throw for a time the product cannot keep. It runs before the move, and it
  // converts both times before writing any field.
  detail::WriteCommon(converted, product);
  // Move-assigned last, replacing whatever applications the record held.
  product.m_applications = std::move(applications);
}

}  // namespace dremo_settings_compatibility::orvo::statistics
