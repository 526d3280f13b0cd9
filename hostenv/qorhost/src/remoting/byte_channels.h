#pragma once

#include <cstdint>
#include <vector>

#include "qor/interfaces/io.h"
#include "qor/result.h"

namespace qorhost::detail {

// Where the encoder puts bytes: the request-data bytes, and blobs, which the rope form may
// move to the secondary stream.
class ByteSink {
 public:
  virtual qor::result_t Put(const uint8_t* bytes, uint32_t n) = 0;
  virtual qor::result_t PutBlob(const uint8_t* bytes, uint32_t n) = 0;

 protected:
  ~ByteSink() = default;
};

// Where the decoder takes bytes from. A null target skips the bytes.
class ByteSource {
 public:
  virtual qor::result_t Get(uint8_t* out, uint32_t n) = 0;
  // The bytes a blob of n bytes takes from the secondary stream, or 0 when it stands inline.
  virtual qor::result_t GetBlob(uint8_t* out, uint32_t n) = 0;
  virtual uint64_t Left() const = 0;
  // Back to where the source stood when it was made.
  virtual qor::result_t Rewind() = 0;

 protected:
  ~ByteSource() = default;
};

// One growing buffer.
class FlatSink final : public ByteSink {
 public:
  qor::result_t Put(const uint8_t* bytes, uint32_t n) override;
  qor::result_t PutBlob(const uint8_t* bytes, uint32_t n) override { return Put(bytes, n); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// [begin, end) of the caller's.
class FlatSource final : public ByteSource {
 public:
  FlatSource(const uint8_t* begin, const uint8_t* end) : begin_(begin), at_(begin), end_(end) {}
  qor::result_t Get(uint8_t* out, uint32_t n) override;
  qor::result_t GetBlob(uint8_t* out, uint32_t n) override { return Get(out, n); }
  uint64_t Left() const override { return static_cast<uint64_t>(end_ - at_); }
  qor::result_t Rewind() override;
  uint32_t consumed() const { return static_cast<uint32_t>(at_ - begin_); }

 private:
  const uint8_t* begin_;
  const uint8_t* at_;
  const uint8_t* end_;
};

// Rope form: a blob is a location byte in the request data (1: its bytes follow in the
// secondary stream) before its bytes.
namespace blob_places {
inline constexpr uint8_t request_data = 0;
inline constexpr uint8_t secondary = 1;
}  // namespace blob_places

class StreamSink final : public ByteSink {
 public:
  StreamSink(qor::IIO* request_data, qor::IIO* secondary, uint32_t secondary_above)
      : request_data_(request_data), secondary_(secondary), secondary_above_(secondary_above) {}
  qor::result_t Put(const uint8_t* bytes, uint32_t n) override;
  qor::result_t PutBlob(const uint8_t* bytes, uint32_t n) override;

 private:
  qor::IIO* request_data_;
  qor::IIO* secondary_;
  uint32_t secondary_above_;
};

class StreamSource final : public ByteSource {
 public:
  // Fails when the streams cannot tell their positions.
  static qor::result_t Open(qor::IIO* request_data, qor::IIO* secondary, StreamSource& out);

  qor::result_t Get(uint8_t* out, uint32_t n) override;
  qor::result_t GetBlob(uint8_t* out, uint32_t n) override;
  uint64_t Left() const override { return left_; }
  qor::result_t Rewind() override;

 private:
  static qor::result_t Take(qor::IIO* stream, uint64_t& left, uint8_t* out, uint32_t n);

  qor::IIO* request_data_ = nullptr;
  qor::IIO* secondary_ = nullptr;
  uint64_t start_ = 0;
  uint64_t secondary_start_ = 0;
  uint64_t left_ = 0;
  uint64_t left_at_start_ = 0;
  uint64_t secondary_left_ = 0;
  uint64_t secondary_left_at_start_ = 0;
};

}  // namespace qorhost::detail
