#pragma once

// Doubles of the host's OVAL service and of the host interface that an OVAL settings write
// holds. The service opens a blob storage per call; each storage keeps blobs by owner under
// ids it issues itself (1 to 64 letters, digits and "-"), or under an id a test chooses.
// Every operation can be made to answer a failure code; a failing one changes nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/compatibility_layer/oval_service.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

class OvalService final : public RefCounted<OvalService, IOvalService>, public RecordingDouble {
 public:
  enum class Operation { open, store, load };

  qor::result_t QOR_CALL OpenBlobStorage(const qor::string8_t& owner, IOvalBlobStorage** storage) override;

  // Every later call of the operation answers the code (0 for success again).
  void fail(Operation operation, qor::result_t code);
  // Every later store answers this id instead of issuing one.
  void issue_id(std::string id);
  // Storages handed out and not yet released.
  unsigned open_storages() const;
  // The blob the owner keeps under the id, or none.
  std::optional<std::vector<uint8_t>> stored(const std::string& owner, const std::string& id) const;
  // Keeps a blob as a store would have, under an id of the test's choice.
  void keep(const std::string& owner, const std::string& id, std::vector<uint8_t> data);
  // How many blobs all owners keep.
  size_t blob_count() const;

 private:
  class BlobStorage;
  ~OvalService() override = default;
  friend class RefCounted<OvalService, IOvalService>;

  qor::result_t Enter(Operation operation, const char* name);

  mutable std::mutex mutex_;
  std::map<Operation, qor::result_t> failures_;
  std::optional<std::string> chosenId_;
  unsigned issued_ = 0;
  unsigned open_ = 0;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> blobs_;
};

// Present or missing as the test provides it; counts the calls it gets.
class OvalPackageHost final : public RefCounted<OvalPackageHost, IOvalPackageHost>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL Slot3() override { return enter("Slot3"); }
  qor::result_t QOR_CALL Slot4() override { return enter("Slot4"); }

 private:
  ~OvalPackageHost() override = default;
  friend class RefCounted<OvalPackageHost, IOvalPackageHost>;
};

}  // namespace qorhost
