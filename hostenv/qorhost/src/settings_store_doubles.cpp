/*
 * Implements three settings services in memory. PersistentData keeps each named value in one of
 * three maps, chosen by the value's kind. AggregatedSettingsStore records each save and hands back
 * an operation that, when started, reports ok to the sink. ServiceSettingsEventsSubscription holds
 * a reference to each subscribed sink and forwards events to every one of them. GetValue,
 * SetValue, Save and Subscribe first ask enter and return a failing answer before doing any work,
 * while Unsubscribe drops the sink before asking record_done.
 */
#include "qorhost/settings_store_doubles.h"

#include <algorithm>
#include <new>

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t PersistentData::GetValue(const qor::string16_t& name, qor::types::variant_t& value) {
  const qor::result_t answered = enter("GetValue");
  if (qor::failed(answered)) return answered;
  return AnswerMemoryFailure([&] {
    const std::u16string key(name.data(), name.size());
    // Lookup tries numbers_, then texts_, then others_. SetValue keeps a name in at most one of
    // these maps, so only one of them can match.
    if (const auto found = numbers_.find(key); found != numbers_.end()) {
      value.assign_uint32(found->second);
      return answered;
    }
    if (const auto found = texts_.find(key); found != texts_.end()) {
      value.assign_string16(qor::string16_t(found->second.data(), found->second.size()));
      return answered;
    }
    if (const auto found = others_.find(key); found != others_.end()) {
      // others_ holds callables that fill the variant themselves, for kinds that SetValue refuses
      // to store.
      found->second(value);
      return answered;
    }
    // A missing name answers not_found even when enter answered success.
    return qor::results::not_found;
  });
}

qor::result_t PersistentData::SetValue(const qor::string16_t& name, const qor::types::variant_t& value) {
  const qor::result_t answered = enter("SetValue");
  if (qor::failed(answered)) return answered;
  // The new value is stored before the name's value of another kind goes, so that a write
  // whose memory runs out leaves the value there was.
  return AnswerMemoryFailure([&] {
    const std::u16string key(name.data(), name.size());
    switch (value.kind()) {
      case qor::types::variant_t::uint32:
        numbers_[key] = value.as_uint32();
        texts_.erase(key);
        others_.erase(key);
        return answered;
      case qor::types::variant_t::string16:
        texts_.insert_or_assign(key, std::u16string(value.as_string16().data(), value.as_string16().size()));
        numbers_.erase(key);
        others_.erase(key);
        return answered;
      default:
        // Only uint32 and string16 values can be written. Any other kind is refused, and every map
        // stays unchanged.
        return qor::results::invalid_argument;
    }
  });
}

// Returns a pointer into numbers_, which stays valid until that name is written again or erased.
// The result is null when the name holds no number.
const uint32_t* PersistentData::number(const std::u16string& name) const {
  const auto found = numbers_.find(name);
  return found != numbers_.end() ? &found->second : nullptr;
}

// Each operation holds a reference to the store and to the sink, if there is one, for its whole
// life. The sink can therefore be told at Start even after the caller has released both.
class AggregatedSettingsStore::Operation final : public RefCounted<Operation, IAggregatedSettingsOperation> {
 public:
  Operation(AggregatedSettingsStore& store, IAggregatedSettingsSaveSink* sink) : store_(store), sink_(sink) {
    store_.AddRef();
    if (sink_ != nullptr) sink_->AddRef();
  }

  qor::result_t QOR_CALL Start() override {
    // Every call to Start is counted, including repeated calls on the same operation, and each
    // call reports ok to the sink again.
    ++store_.starts_;
    return sink_ != nullptr ? sink_->OnCompleted(qor::results::ok) : qor::results::ok;
  }

 private:
  // The destructor is private, so only RefCounted, which is a friend, destroys the operation when
  // its last reference goes.
  ~Operation() override {
    if (sink_ != nullptr) sink_->Release();
    store_.Release();
  }
  friend class RefCounted<Operation, IAggregatedSettingsOperation>;

  AggregatedSettingsStore& store_;
  IAggregatedSettingsSaveSink* sink_;
};

qor::result_t AggregatedSettingsStore::Save(const qor::types::vector_t<AggregatedProfile>& profiles,
                                            IAggregatedSettingsSaveSink* sink, IAggregatedSettingsOperation** operation) {
  const qor::result_t answered = enter("Save");
  if (qor::failed(answered)) return answered;
  // A failing answer from enter is returned ahead of the null-pointer check.
  if (operation == nullptr) return qor::results::invalid_argument;
  // Everything the save needs is made before it is kept: a save whose memory runs out keeps
  // nothing and holds no reference to the sink.
  return AnswerMemoryFailure([&] {
    std::vector<Saved> saved;
    for (const AggregatedProfile& profile : profiles)
      saved.push_back({std::string(profile.profileName.data(), profile.profileName.size()),
                       std::vector<uint8_t>(profile.data.begin(), profile.data.end())});
    // The operation is created before saves_ grows, so a failure here leaves saves_ unchanged.
    auto started = Ref<Operation>::make(*this, sink);
    saves_.push_back(std::move(saved));
    *operation = started.add_ref();
    return answered;
  });
}

qor::result_t ServiceSettingsEventsSubscription::Subscribe(app_core::facade::IServiceSettingsEvents* sink) {
  const qor::result_t answered = enter("Subscribe");
  if (qor::failed(answered)) return answered;
  if (sink == nullptr) return qor::results::invalid_argument;
  try {
    sinks_.push_back(sink);
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
  // The reference is taken only after push_back has succeeded, so a failed push leaves no
  // reference behind.
  sink->AddRef();
  return answered;
}

qor::result_t ServiceSettingsEventsSubscription::Unsubscribe(app_core::facade::IServiceSettingsEvents* sink) {
  // The sink goes whatever the answer: its module may be unloaded once the call returns, and
  // a reference kept past that would be released into unmapped code.
  const auto found = std::find(sinks_.begin(), sinks_.end(), sink);
  const bool subscribed = found != sinks_.end();
  if (subscribed) {
    sinks_.erase(found);
    sink->Release();
  }
  // record_done runs after the sink is already gone. Its failing answer is returned even though
  // the unsubscribe has taken effect.
  const qor::result_t answered = record_done("Unsubscribe");
  if (qor::failed(answered)) return answered;
  // An unknown sink answers not_found, but only when record_done succeeded.
  return subscribed ? answered : qor::results::not_found;
}

qor::result_t ServiceSettingsEventsSubscription::raise(uint32_t serviceKey, uint32_t argument1, uint32_t argument2) {
  qor::result_t answer = qor::results::ok;
  // The loop runs over a copy of sinks_, so a callback that subscribes or unsubscribes does not
  // disturb it.
  for (app_core::facade::IServiceSettingsEvents* sink : std::vector(sinks_)) {
    const qor::result_t told = sink->OnServiceSettingsChanged(serviceKey, argument1, argument2);
    // Every sink is told. The first failure is kept as the answer, and later failures are ignored.
    if (qor::failed(told) && qor::succeeded(answer)) answer = told;
  }
  return answer;
}

ServiceSettingsEventsSubscription::~ServiceSettingsEventsSubscription() {
  // Releases, for each sink still held, the reference that Subscribe took.
  for (app_core::facade::IServiceSettingsEvents* sink : sinks_) sink->Release();
}

}  // namespace qorhost
