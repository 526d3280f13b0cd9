#pragma once

// The top-level members of settings written as JSON, as the program lists them to a person:
// a list longer than a few elements shows its first elements and its count.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ListedMember {
  std::string name;
  // The value as listed; for a policy value, its value and whether it is mandatory and locked.
  std::string shown;
  // The value written out in full, compact, to compare; only when asked for.
  std::string whole;
};

// Every member of the object that `text` holds, in the order of the text; a list shows its
// first `elements_shown` elements, and each member is written out in full when `whole` is
// set. Throws std::runtime_error when the text is no JSON object.
std::vector<ListedMember> ListMembers(std::string_view text, std::size_t elements_shown, bool whole);
