#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qor/interfaces/tracer.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's tracer: keeps every submitted record with the level it was opened at.
// Every level is traced until switched off. A null record of size 0 probes a level: the
// answer is 0x80000079 when it is traced, 0x8000007A when it is switched off.
class RecordingTracer final : public RefCounted<RecordingTracer, qor::ITracer> {
 public:
  struct Record {
    int32_t level;
    std::string text;
  };
  // One call of AllocateRecord: a new record, an enlargement or a probe.
  struct Request {
    int32_t level;
    uint32_t size;
  };

  static constexpr uint32_t record_size = 512;
  static constexpr int32_t grow_level = 1000;

  qor::result_t QOR_CALL AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) override;
  void QOR_CALL SubmitRecord(char* buffer, uint32_t size) override;

  void enable_level(int32_t level, bool on);
  bool level_enabled(int32_t level) const;
  // Makes every enlargement of a record fail.
  void fail_growth(bool on);
  // Makes every enlargement answer success but leave the record without a buffer.
  void clear_buffer_on_growth(bool on);

  std::vector<Record> records() const;
  std::vector<std::string> texts(int32_t level) const;
  // Calls of AllocateRecord so far, enlargements included.
  unsigned allocate_calls() const;
  std::vector<Request> allocate_requests() const;
  unsigned submit_calls() const;
  // Submitted records that could not be kept for lack of memory.
  unsigned lost_records() const;
  void clear();

 private:
  ~RecordingTracer() override;
  friend class RefCounted<RecordingTracer, qor::ITracer>;

  qor::result_t allocate(int32_t level, qor::trace_record_t* record, uint32_t size);

  mutable std::mutex mutex_;
  std::set<int32_t> disabled_;
  bool fail_growth_ = false;
  bool clear_on_growth_ = false;
  unsigned allocate_calls_ = 0;
  std::vector<Request> requests_;
  unsigned submit_calls_ = 0;
  // Level of each open buffer, so the submitted text is filed under it.
  std::vector<std::pair<char*, int32_t>> open_;
  std::vector<Record> records_;
  unsigned lost_records_ = 0;
};

}  // namespace qorhost
