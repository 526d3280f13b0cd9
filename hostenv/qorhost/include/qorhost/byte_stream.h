#pragma once

#include <cstddef>

namespace qorhost {

// What one end of a connection reads from and writes to the other end. Reads and writes move
// every byte asked for, or fail once the other end is gone or the stream is closed.
class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  virtual ~ByteStream() = default;

  virtual bool Read(void* data, std::size_t size) = 0;
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Whether a read would not wait: bytes or the other end's leaving arrived within `timeout`
  // milliseconds (-1: however long it takes). False once the stream is closed.
  virtual bool Readable(int timeout) = 0;
  virtual void Close() = 0;
};

}  // namespace qorhost
