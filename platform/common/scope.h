// Guards that both libraries use. Header only: they add no symbol that a platform layer would have to supply.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "pfm.h"
#include "stg.h"
#include "tbs_status.h"
#include "vnthread.h"

namespace dorvik {

// Guards stay where they were made.
#define DORVIK_NOT_COPYABLE(Type) \
  Type(const Type &) = delete;    \
  Type &operator=(const Type &) = delete

// Runs an action when the scope is left, by return or by a fault, unless it was dismissed.
template <class Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  DORVIK_NOT_COPYABLE(ScopeExit);

  // The action may pass a safe point, where a posted fault is raised.
  ~ScopeExit() noexcept(false) {
    if (armed_) action_();
  }

  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

class Lock {
 public:
  explicit Lock(vnthread_mutex_t &mutex) : mutex_(mutex) { vnthread_mutex_lock(&mutex_); }
  DORVIK_NOT_COPYABLE(Lock);
  ~Lock() { vnthread_mutex_unlock(&mutex_); }

 private:
  vnthread_mutex_t &mutex_;
};

// Holds back asynchronous faults. Leaving the outermost such scope raises one that was posted meanwhile, so a
// destructor that can reach one must be noexcept(false): use ScopeExit there, not std::unique_ptr.
class DeferFaults {
 public:
  DeferFaults() { pfm_inhibit(); }
  DORVIK_NOT_COPYABLE(DeferFaults);
  ~DeferFaults() noexcept(false) { pfm_enable(); }
};

// Gives errno back the value that it had when the scope was entered.
class KeepErrno {
 public:
  KeepErrno() = default;
  DORVIK_NOT_COPYABLE(KeepErrno);
  ~KeepErrno() { errno = saved_; }

 private:
  int saved_ = errno;
};

// Owns a descriptor. Closing leaves errno alone, so the failure that ended the scope can still be read.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Descriptor() { reset(); }

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

  void reset(int fd = -1) {
    const KeepErrno keep_errno;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A std::unique_ptr deleter made of a release function.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T *owned) const {
    const KeepErrno keep_errno;
    Release(owned);
  }
};

inline void close_stream(FILE *stream) { std::fclose(stream); }

using File = std::unique_ptr<FILE, ReleaseWith<close_stream>>;

// A heap block of the storage service.
template <class T>
using Stored = std::unique_ptr<T, ReleaseWith<stg_free>>;

// A zeroed record from the storage service; null when there is no storage.
template <class T>
Stored<T> make_stored() {
  static_assert(std::is_trivially_destructible_v<T>);
  void *block = stg_malloc(sizeof(T));
  return Stored<T>(block != nullptr ? new (block) T{} : nullptr);
}

// A heap copy of a text; null when there is no storage.
inline Stored<char> stored_text(std::string_view text) {
  Stored<char> copy(static_cast<char *>(stg_malloc(text.size() + 1)));
  if (copy) copy.get()[text.copy(copy.get(), text.size())] = '\0';
  return copy;
}

// Stores a result that the caller may have declined with a null place.
template <class T>
void deliver(T *place, const std::type_identity_t<T> &result) {
  if (place != nullptr) *place = result;
}

// Whether the caller gave every one of these: a null one is a missing argument.
template <class... Pointers>
bool all_given(Pointers... pointers) {
  return ((pointers != nullptr) && ...);
}

// Wraps the body of an exported function that uses the standard containers: only faults may leave it.
template <class Body>
tbs_status_t catch_no_storage(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return TBS_ST_NO_STORAGE;
  }
}

}  // namespace dorvik
