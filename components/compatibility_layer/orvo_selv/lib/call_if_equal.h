#pragma once

// The fixed dispatch of a settings id to the one converter that serves it: the settings type
// picks a list, every entry of the list is compared with the id, and the matching entry's
// functor runs. Every comparison is evaluated; a functor's exception leaves at once.
#include <cstdint>

#include "components/compatibility_layer/settings_type.h"
#include "converter_binding.h"
#include "qor/text/string_writer.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

// Appends "Unsupported settings id: 0x".
qor::text::string_writer_t<qor::string16_t>& WriteUnsupportedSettingsIdHead(
    qor::text::string_writer_t<qor::string16_t>& writer);

// qor::RuntimeError "Unsupported settings id: 0x" and the id in lower-case hexadecimal without
// leading zeros, at call_if_equal line 64.
[[noreturn]] void ThrowUnsupportedSettingsId(uint32_t settingsId);

// qor::RuntimeError with the text, without source location: the settings type has no list
// for the operation.
[[noreturn]] void ThrowNotImplemented(const char16_t* text);

// Runs `call.template operator()<Id>()` for the entry of the list equal to `settingsId`;
// ids without a binding are no entries.
template <typename Result, template <uint32_t> class Binding, uint32_t... Ids, typename Call>
Result CallIfEqual(id_list<Ids...>, uint32_t settingsId, Call&& call) {
  Result result{};
  bool matched = false;
  const auto entry = [&]<uint32_t Id>() {
    if constexpr (bound_converter<Binding, Id>) {
      if (settingsId == Id) {
        result = call.template operator()<Id>();
        matched = true;
      }
    }
  };
  (entry.template operator()<Ids>(), ...);
  if (!matched) ThrowUnsupportedSettingsId(settingsId);
  return result;
}

// Runs `run(list)` with the settings list of the type: type 0, types 1, 4 and 5, type 2,
// type 3 and type 6 each have one. Any other type fails with `not_implemented`.
template <typename Result, typename Run>
Result ForSettingsList(SettingsType type, const char16_t* not_implemented, Run&& run) {
  Result result{};
  bool matched = false;
  const auto on = [&](uint32_t listed, auto list) {
    if (type == listed) {
      result = run(list);
      matched = true;
    }
  };
  on(0, list_type0{});
  on(1, list_types145{});
  on(2, list_type2{});
  on(3, list_type3{});
  on(4, list_types145{});
  on(5, list_types145{});
  on(6, list_type6{});
  if (!matched) ThrowNotImplemented(not_implemented);
  return result;
}

// The task lists: with the task's profile, type 2 and the task list of type 6; without it,
// type 3 only. Any other type fails with `not_implemented`.
template <typename Result, typename Run>
Result ForTaskListWithName(SettingsType type, const char16_t* not_implemented, Run&& run) {
  if (type == 2) return run(list_type2{});
  if (type == 6) return run(task_list_type6{});
  ThrowNotImplemented(not_implemented);
}

template <typename Result, typename Run>
Result ForTaskList(SettingsType type, const char16_t* not_implemented, Run&& run) {
  if (type == 3) return run(list_type3{});
  ThrowNotImplemented(not_implemented);
}

}  // namespace dremo_settings_compatibility
