/*
 * Keeps blobs in memory keyed by owner and id, handed out through storage objects opened per
 * owner. Each storage holds a reference to the service and is counted in open_ until it is
 * destroyed. Every operation first goes through Enter, which answers a failure injected for that
 * operation in place of enter's answer. Ids are "oval-" plus a running count unless issue_id set a
 * fixed id, and tests can read back blobs, counts and open storages.
 */
#include "qorhost/oval_service.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

class OvalService::BlobStorage final : public RefCounted<BlobStorage, IOvalBlobStorage> {
 public:
  BlobStorage(OvalService* service, std::string owner) : service_(service), owner_(std::move(owner)) {
    service_->AddRef();
  }

  // The id and the blob are made before either is kept: a store whose memory runs out keeps
  // nothing and answers no id.
  qor::result_t QOR_CALL Store(const qor::blob_t& data, qor::string8_t& id) override {
    const qor::result_t answer = service_->Enter(Operation::store, "Store");
    if (qor::failed(answer)) return answer;
    return AnswerMemoryFailure([&] {
      std::lock_guard guard(service_->mutex_);
      // With a chosen id, every store uses it and overwrites the blob kept under it. Otherwise,
      // with issued_ at 0 the id is "oval-1", and the counter rises only after the blob is kept.
      const std::string issued =
          service_->chosenId_ ? *service_->chosenId_ : "oval-" + std::to_string(service_->issued_ + 1);
      qor::string8_t answered(issued.c_str());
      service_->blobs_.insert_or_assign({owner_, issued}, std::vector<uint8_t>(data.begin(), data.end()));
      if (!service_->chosenId_) ++service_->issued_;
      id = std::move(answered);
      // A successful store returns Enter's answer rather than ok.
      return answer;
    });
  }

  qor::result_t QOR_CALL Load(const qor::string8_t& id, qor::blob_t& data) override {
    const qor::result_t answer = service_->Enter(Operation::load, "Load");
    if (qor::failed(answer)) return answer;
    return AnswerMemoryFailure([&] {
      std::lock_guard guard(service_->mutex_);
      const auto found = service_->blobs_.find({owner_, std::string(id.data(), id.size())});
      if (found == service_->blobs_.end()) return qor::results::not_found;
      // The output is cleared first so that it holds only the found bytes; on not_found it is left
      // unchanged.
      data.clear();
      for (const uint8_t byte : found->second) data.push_back(byte);
      return answer;
    });
  }

 private:
  // The open count is lowered under the service's lock, and the service reference is dropped last,
  // because the service must still exist for its mutex to be locked.
  ~BlobStorage() override {
    {
      std::lock_guard guard(service_->mutex_);
      --service_->open_;
    }
    service_->Release();
  }
  friend class RefCounted<BlobStorage, IOvalBlobStorage>;

  OvalService* service_;
  std::string owner_;
};

qor::result_t OvalService::Enter(Operation operation, const char* name) {
  const qor::result_t answer = enter(name);
  std::lock_guard guard(mutex_);
  // An injected code counts only if it is a failure; a success set with fail leaves enter's answer
  // in place. enter runs in every case, outside the lock.
  const auto failure = failures_.find(operation);
  return failure != failures_.end() && qor::failed(failure->second) ? failure->second : answer;
}

qor::result_t QOR_CALL OvalService::OpenBlobStorage(const qor::string8_t& owner, IOvalBlobStorage** storage) {
  const qor::result_t answer = Enter(Operation::open, "OpenBlobStorage");
  if (qor::failed(answer)) return answer;
  return AnswerMemoryFailure([&] {
    *storage = new BlobStorage(this, std::string(owner.data(), owner.size()));
    std::lock_guard guard(mutex_);
    ++open_;
    return answer;
  });
}

void OvalService::fail(Operation operation, qor::result_t code) {
  std::lock_guard guard(mutex_);
  failures_[operation] = code;
}

void OvalService::issue_id(std::string id) {
  std::lock_guard guard(mutex_);
  chosenId_ = std::move(id);
}

unsigned OvalService::open_storages() const {
  std::lock_guard guard(mutex_);
  return open_;
}

std::optional<std::vector<uint8_t>> OvalService::stored(const std::string& owner, const std::string& id) const {
  std::lock_guard guard(mutex_);
  const auto found = blobs_.find({owner, id});
  if (found == blobs_.end()) return std::nullopt;
  return found->second;
}

void OvalService::keep(const std::string& owner, const std::string& id, std::vector<uint8_t> data) {
  std::lock_guard guard(mutex_);
  blobs_[{owner, id}] = std::move(data);
}

size_t OvalService::blob_count() const {
  std::lock_guard guard(mutex_);
  return blobs_.size();
}

}  // namespace qorhost
