/*
 * Answers localized texts from a table keyed by section and key, filled with set_text, and records
 * each FormatText call along with the values the caller's parameters give for the watched names.
 * Every member takes the one mutex, so texts, watched names and recorded calls can be set and read
 * from several threads.
 */
#include "qorhost/localized_text_provider.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t LocalizedTextProvider::GetText(const qor::string16_t& section, const qor::string16_t& key,
                                             qor::string16_t* text) {
  return AnswerMemoryFailure([&] {
    std::lock_guard lock(mutex_);
    const auto found =
        texts_.find({std::u16string(section.data(), section.size()), std::u16string(key.data(), key.size())});
    // An unknown section and key answer not_found and leave *text unchanged.
    if (found == texts_.end()) return qor::results::not_found;
    text->assign(found->second.data(), static_cast<uint32_t>(found->second.size()));
    return qor::results::ok;
  });
}

qor::result_t LocalizedTextProvider::FormatText(const qor::string16_t& section, const qor::string16_t& key,
                                                ILocalizedTextParameters* parameters, qor::string16_t* text) {
  const qor::result_t recorded = AnswerMemoryFailure([&] {
    std::lock_guard lock(mutex_);
    FormatCall call{std::u16string(section.data(), section.size()), std::u16string(key.data(), key.size()), {}};
    // Only watched names are asked for. A null parameters object, or a name whose GetValue fails,
    // is left out of the record rather than failing the call.
    for (const std::u16string& name : watched_) {
      qor::string16_t value;
      if (parameters != nullptr && qor::succeeded(parameters->GetValue(qor::string16_t(name.c_str()), &value)))
        call.parameters.emplace(name, std::u16string(value.data(), value.size()));
    }
    format_calls_.push_back(std::move(call));
    return qor::results::ok;
  });
  // GetText takes the mutex again, after the recording lambda has released it; a failed recording
  // skips the lookup.
  return qor::failed(recorded) ? recorded : GetText(section, key, text);
}

void LocalizedTextProvider::watch_parameter(std::u16string name) {
  std::lock_guard lock(mutex_);
  watched_.push_back(std::move(name));
}

std::vector<LocalizedTextProvider::FormatCall> LocalizedTextProvider::format_calls() const {
  std::lock_guard lock(mutex_);
  return format_calls_;
}

void LocalizedTextProvider::set_text(std::u16string section, std::u16string key, std::u16string text) {
  std::lock_guard lock(mutex_);
  texts_[{std::move(section), std::move(key)}] = std::move(text);
}

}  // namespace qorhost
