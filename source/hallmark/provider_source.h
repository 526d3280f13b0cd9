#pragma once

// Where the product information provider reports its failures from, as its failure texts
// name them.
#include <cstdint>

namespace hallmark::provider_source {

inline constexpr char file[] = "hallmark_provider_impl";

inline constexpr int32_t watcher_key_line = 59;
inline constexpr int32_t change_event_line = 60;
inline constexpr int32_t stop_event_line = 61;
inline constexpr int32_t thread_start_line = 147;
inline constexpr int32_t unsubscribe_line = 178;
inline constexpr int32_t unsubscribe_and_wait_line = 197;
inline constexpr int32_t rotation_file_count_line = 329;
inline constexpr int32_t debug_info_out_line = 446;

}  // namespace hallmark::provider_source
