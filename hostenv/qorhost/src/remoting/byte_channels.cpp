/*
 * Provides the byte sinks and sources the encoder and decoder use. The flat form works over one
 * growing buffer or a caller's range. The stream form works over a request-data stream plus an
 * optional secondary stream. In the stream form each blob carries a location byte, and blobs above
 * the threshold go to the secondary stream, by reference when that stream supports byte ranges. A
 * stream source records each stream's start position and remaining size when opened, so Rewind can
 * return there and reads past the end fail with invalid_size.
 */
#include "byte_channels.h"

#include <cstring>
#include <new>

#include "qor/interfaces/byte_range.h"
#include "qor/objptr.h"

namespace qorhost::detail {

namespace {

// A short write answers unexpected, so partial output is never reported as success.
qor::result_t WriteAll(qor::IIO* stream, const uint8_t* bytes, uint32_t n) {
  uint32_t written = 0;
  if (const qor::result_t answer = stream->Write(bytes, n, &written); qor::failed(answer)) return answer;
  return written == n ? qor::results::ok : qor::results::unexpected;
}

}  // namespace

qor::result_t FlatSink::Put(const uint8_t* bytes, uint32_t n) {
  // Written as a subtraction so the check itself cannot overflow; the buffer never grows past
  // UINT32_MAX bytes. For example, with UINT32_MAX-10 bytes held, an 11-byte put fails.
  if (n > UINT32_MAX - bytes_.size()) return qor::results::invalid_size;
  try {
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
  return qor::results::ok;
}

qor::result_t FlatSource::Get(uint8_t* out, uint32_t n) {
  if (n > Left()) return qor::results::invalid_size;
  // A null target only advances the position; reading exactly Left() bytes is allowed and leaves
  // the source at its end.
  if (out != nullptr && n != 0) std::memcpy(out, at_, n);
  at_ += n;
  return qor::results::ok;
}

qor::result_t FlatSource::Rewind() {
  at_ = begin_;
  return qor::results::ok;
}

qor::result_t StreamSink::Put(const uint8_t* bytes, uint32_t n) { return WriteAll(request_data_, bytes, n); }

qor::result_t StreamSink::PutBlob(const uint8_t* bytes, uint32_t n) {
  // A blob goes aside only when a secondary stream exists and the blob is larger than
  // secondary_above_. With a threshold of 100, a 100-byte blob stays inline and a 101-byte blob
  // moves.
  const bool aside = secondary_ != nullptr && n > secondary_above_;
  const uint8_t place = aside ? blob_places::secondary : blob_places::request_data;
  // The location byte always goes into the request data ahead of the blob, so GetBlob can read it
  // first.
  if (const qor::result_t answer = Put(&place, 1); qor::failed(answer)) return answer;
  if (!aside) return Put(bytes, n);
  // The secondary stream may reference the blob's memory instead of copying it.
  qor::IByteRangeIO* ranges = nullptr;
  if (qor::succeeded(secondary_->QueryInterface(qor::IByteRangeIO::iid, reinterpret_cast<void**>(&ranges))) &&
      ranges != nullptr) {
    // held takes over the reference that QueryInterface added.
    const qor::objptr_t<qor::IByteRangeIO> held = qor::objptr_t<qor::IByteRangeIO>::attach(ranges);
    // The range points into the caller's bytes instead of copying them.
    const qor::byte_range_t range{bytes, bytes + n};
    return held->AppendRange(&range);
  }
  return WriteAll(secondary_, bytes, n);
}

qor::result_t StreamSource::Open(qor::IIO* request_data, qor::IIO* secondary, StreamSource& out) {
  out.request_data_ = request_data;
  out.secondary_ = secondary;
  uint64_t size = 0;
  // A stream whose position lies past its size is rejected; the bytes from the position to the end
  // are what the source may read.
  if (qor::failed(request_data->GetPosition(&out.start_)) || qor::failed(request_data->GetSize(&size)) ||
      size < out.start_)
    return qor::results::invalid_argument;
  out.left_ = out.left_at_start_ = size - out.start_;
  if (secondary != nullptr) {
    if (qor::failed(secondary->GetPosition(&out.secondary_start_)) || qor::failed(secondary->GetSize(&size)) ||
        size < out.secondary_start_)
      return qor::results::invalid_argument;
    out.secondary_left_ = out.secondary_left_at_start_ = size - out.secondary_start_;
  }
  return qor::results::ok;
}

qor::result_t StreamSource::Take(qor::IIO* stream, uint64_t& left, uint8_t* out, uint32_t n) {
  if (n > left) return qor::results::invalid_size;
  // A null target seeks forward instead of reading. A short read fails with invalid_size, and left
  // drops only when the step succeeds.
  if (out == nullptr) {
    if (const qor::result_t sought = stream->Seek(qor::IIO::seek_current, n, nullptr); qor::failed(sought))
      return sought;
  } else {
    uint32_t read = 0;
    if (const qor::result_t answer = stream->Read(out, n, &read); qor::failed(answer)) return answer;
    if (read != n) return qor::results::invalid_size;
  }
  left -= n;
  return qor::results::ok;
}

qor::result_t StreamSource::Get(uint8_t* out, uint32_t n) { return Take(request_data_, left_, out, n); }

qor::result_t StreamSource::GetBlob(uint8_t* out, uint32_t n) {
  uint8_t place = 0;
  if (const qor::result_t answer = Get(&place, 1); qor::failed(answer)) return answer;
  switch (place) {
    case blob_places::request_data:
      return Get(out, n);
    case blob_places::secondary:
      // A blob marked secondary when there is no secondary stream fails with invalid_size; any
      // location byte other than 0 or 1 answers invalid_argument.
      if (secondary_ == nullptr) return qor::results::invalid_size;
      return Take(secondary_, secondary_left_, out, n);
    default:
      return qor::results::invalid_argument;
  }
}

qor::result_t StreamSource::Rewind() {
  // The counters are restored only after the request-data seek succeeds; a failed secondary seek
  // still leaves both counters reset.
  if (const qor::result_t back = request_data_->Seek(qor::IIO::seek_begin, static_cast<int64_t>(start_), nullptr);
      qor::failed(back))
    return back;
  left_ = left_at_start_;
  if (secondary_ == nullptr) return qor::results::ok;
  secondary_left_ = secondary_left_at_start_;
  return secondary_->Seek(qor::IIO::seek_begin, static_cast<int64_t>(secondary_start_), nullptr);
}

}  // namespace qorhost::detail
