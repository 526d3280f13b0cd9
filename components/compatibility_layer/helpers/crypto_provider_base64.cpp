/*
 * Encodes bytes to base64 text and decodes it back with Boost's archive iterators, which regroup
 * 8-bit bytes into 6-bit digits and back. The NoThrow entry points catch the iterators' dataflow
 * errors, wipe the partial output and report the error through the exception handler. They then
 * return the input in place of a result. Other exceptions are rethrown after the wipe.
 * base64TryDecode reports a bad text by returning false with empty bytes.
 */
#include "components/compatibility_layer/crypto_provider_base64.h"

#include <algorithm>
#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <cstdint>

#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/exception/handle_exception.h"
#include "qor/types/secure_zero.h"

namespace lumdal_common::crypto_provider {

namespace {

namespace iterators = boost::archive::iterators;
using Encoder = iterators::base64_from_binary<iterators::transform_width<const char*, 6, 8>>;
using Characters = iterators::binary_from_base64<const char*>;
using Decoder = iterators::transform_width<Characters, 8, 6>;

void Encode(const qor::string8_t& bytes, qor::string8_t& text) {
  // One character per started 6 bits and no '=' padding: 2 bytes, 16 bits, give (16 + 5) / 6 = 3
  // characters.
  text.resize(static_cast<uint32_t>((uint64_t{bytes.size()} * 8 + 5) / 6));
  char* out = text.data();
  char* const out_end = out + text.size();
  for (Encoder it(bytes.data()), end(bytes.data() + bytes.size()); !(it == end) && out != out_end; ++it) *out++ = *it;
}

void Decode(const qor::string8_t& text, qor::string8_t& bytes) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  // Every character is checked before decoding: the decoder would read past the end of a
  // text that has a single character after its last group of four.
  for (Characters it(first), end(last); it != end; ++it) static_cast<void>(*it);
  // Whole bytes only: 3 characters, 18 bits, give 18 * 6 / 8 = 2 bytes, and the leftover bits are
  // dropped.
  bytes.resize(static_cast<uint32_t>(uint64_t{text.size()} * 6 / 8));
  std::copy_n(Decoder(first), bytes.size(), bytes.data());
}

template <typename Convert>
qor::string8_t ConvertNoThrow(const qor::string8_t& input, Convert convert, const char* trace_prefix) {
  qor::string8_t output;
  try {
    convert(input, output);
  } catch (const iterators::dataflow_exception&) {
    // capacity() + 1 also covers the terminating zero past the used size.
    qor::types::secure_zero(output.data(), output.capacity() + 1);
    qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(), trace_prefix);
    output = input;
  } catch (...) {
    qor::types::secure_zero(output.data(), output.capacity() + 1);
    throw;
  }
  return output;
}

}  // namespace

qor::string8_t base64EncodeNoThrow(const qor::string8_t& bytes) {
  return ConvertNoThrow(bytes, Encode, "lumdal_common::crypto_provider::base64EncodeNoThrow");
}

qor::string8_t base64DecodeNoThrow(const qor::string8_t& text) {
  return ConvertNoThrow(text, Decode, "lumdal_common::crypto_provider::base64DecodeNoThrow");
}

bool base64TryDecode(const qor::string8_t& text, qor::string8_t& bytes) {
  try {
    Decode(text, bytes);
    return true;
  } catch (const iterators::dataflow_exception&) {
    // Bytes already written are wiped before the clear.
    qor::types::secure_zero(bytes.data(), bytes.capacity() + 1);
    bytes.clear();
    return false;
  }
}

}  // namespace lumdal_common::crypto_provider
