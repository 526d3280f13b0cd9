#pragma once

// The policy file as the program takes it: bytes read up to a limit, from a regular file or
// a stream (a pipe, a character device), refused as a whole when it cannot be a policy.
#include <cstddef>
#include <filesystem>
#include <string>

// The largest policy the program reads; its usage text names it.
inline constexpr size_t policy_size_limit = size_t{64} << 20;
inline constexpr const char policy_size_limit_text[] = "64 MiB";
// The most list elements, at any depth, that a policy holds: the program's memory grows with
// them, and a short text can hold many (an empty scan object takes three bytes).
inline constexpr size_t policy_element_limit = 2'000'000;
inline constexpr const char policy_element_limit_text[] = "2,000,000";

struct PolicyFile {
  // The file's bytes when it is taken.
  std::string text;
  // Empty when the file is taken, else why it is no policy.
  std::string refusal;
};

// Reads `path`. Refused: a path that cannot be opened or read, that is neither a regular file
// nor a stream, a text larger than the limit, an empty text, a text holding a NUL byte, a
// text with more list elements than their limit.
PolicyFile ReadPolicyFile(const std::filesystem::path& path);
