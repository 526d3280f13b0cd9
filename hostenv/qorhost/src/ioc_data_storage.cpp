/*
 * Stands in for IOC data storage. It keeps one blob per task name, replacing any earlier one, and
 * hands back the preset names_ on each store. Every call takes its result from enter first, the
 * three bare slots included. stored() lets the caller look at a kept blob.
 */
#include "qorhost/ioc_data_storage.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t QOR_CALL IocDataStorage::Slot3() { return enter("Slot3"); }
qor::result_t QOR_CALL IocDataStorage::Slot4() { return enter("Slot4"); }
qor::result_t QOR_CALL IocDataStorage::Slot6() { return enter("Slot6"); }

qor::result_t QOR_CALL IocDataStorage::StoreIocData(const char16_t* taskName, const qor::blob_t& data,
                                                    qor::types::vector_t<qor::string16_t>& storedNames) {
  const qor::result_t answer = enter("StoreIocData");
  if (qor::failed(answer)) return answer;
  // The names are made before the blob is kept: a store whose memory runs out keeps nothing.
  return AnswerMemoryFailure([&] {
    qor::types::vector_t<qor::string16_t> names;
    // Each name is copied to the interface's string type through its null-terminated form.
    for (const std::u16string& name : names_) names.push_back(qor::string16_t(name.c_str()));
    blobs_.insert_or_assign(taskName, std::vector<uint8_t>(data.begin(), data.end()));
    storedNames = std::move(names);
    return answer;
  });
}

qor::result_t QOR_CALL IocDataStorage::LoadIocData(const char16_t* taskName, qor::blob_t& data) {
  const qor::result_t answer = enter("LoadIocData");
  if (qor::failed(answer)) return answer;
  return AnswerMemoryFailure([&] {
    const auto found = blobs_.find(taskName);
    // The output is emptied first, so an unknown task name yields an empty blob with a success
    // result.
    data.clear();
    if (found != blobs_.end())
      for (const uint8_t byte : found->second) data.push_back(byte);
    return answer;
  });
}

const std::vector<uint8_t>* IocDataStorage::stored(const std::u16string& taskName) const {
  const auto found = blobs_.find(taskName);
  return found == blobs_.end() ? nullptr : &found->second;
}

}  // namespace qorhost
