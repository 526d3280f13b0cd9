#pragma once

// A value of each thread that a function gets as the thread ends. A thread_local object with
// a destructor cannot stand in for it: the C library registers that destructor on the
// object's first use on a thread and ends the process when it has no memory for the record.
// Here the registration answers that failure to its caller.
#include <pthread.h>

namespace hostenv::win32::detail {

class ThreadEnd {
 public:
  // `ended` gets the value of each thread that ends while it holds one.
  explicit ThreadEnd(void (*ended)(void*)) noexcept : created_(pthread_key_create(&key_, ended) == 0) {}
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;

  // The calling thread's value; null while it holds none.
  void* value() const noexcept { return created_ ? pthread_getspecific(key_) : nullptr; }
  // Gives the calling thread `value`, null for none; false when there is no memory to keep it.
  bool hold(void* value) noexcept { return created_ && pthread_setspecific(key_, value) == 0; }

 private:
  pthread_key_t key_{};
  const bool created_;
};

}  // namespace hostenv::win32::detail
