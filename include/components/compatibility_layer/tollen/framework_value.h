#pragma once

// Framework strings, vectors and records held by product structures copy by the
// framework's own rules, which throw; the structures answer result codes instead.
#include <new>
#include <stdexcept>
#include <utility>

#include "qor/result.h"

namespace tq {

// Copies, then swaps the copy in, so that a failed copy leaves the target unchanged.
template <typename T>
qor::result_t AssignFrameworkValue(T& target, const T& source) noexcept {
  try {
    T copy(source);
    using std::swap;
    swap(target, copy);
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (const std::length_error&) {
    return qor::results::invalid_size;
  } catch (...) {
    return qor::results::unexpected;
  }
}

}  // namespace tq
