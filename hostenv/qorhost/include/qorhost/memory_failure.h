#pragma once

#include <new>

#include "qor/result.h"

namespace qorhost {

// What `body` answers, or out of memory when memory runs out in it: a host service answers
// that, as the real host does, and no std::bad_alloc reaches the module that called. Other
// exceptions pass, for the doubles that a test makes throw on purpose.
template <class Body>
qor::result_t AnswerMemoryFailure(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

}  // namespace qorhost
