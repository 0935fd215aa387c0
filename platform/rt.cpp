#include "rt.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "pfm.h"
#include "platform/common/scope.h"
#include "stg.h"
#include "vnthread.h"

using namespace dorvik;

struct rt_timer_t {
  rt_timer_t *next;
  int64_t due_ms;
  void (*callback)(void *argument);
  void *argument;
};

namespace {

struct Watch {
  Watch *next;
  int fd;
  void (*callback)(int fd, void *argument);
  void *argument;
};

// Guards everything below. It is never held while a callback runs, because callbacks take their owners' locks.
constinit vnthread_mutex_t loop_lock = VNTHREAD_MUTEX_INITIALIZER;
constinit rt_timer_t *timers = nullptr;  // earliest first
constinit Watch *watches = nullptr;
constinit int wake_fd = -1;  // made by the first turn, so a process without a loop spends no descriptor

// This clock is never set back and, like the wall clock, goes on while the machine sleeps.
int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// Makes a turn that is waiting in another thread look at the lists again.
void wake_loop() {
  if (wake_fd >= 0) eventfd_write(wake_fd, 1);
}

Watch **find_watch(int fd) {
  Watch **place = &watches;
  while (*place != nullptr && (*place)->fd != fd) place = &(*place)->next;
  return place;
}

// Lists the descriptors to wait for and shortens the wait to the first timer.
bool prepare_wait(std::vector<pollfd> &descriptors, int &timeout_ms) try {
  const Lock lock(loop_lock);
  if (wake_fd < 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return false;
  eventfd_t wakeups = 0;
  eventfd_read(wake_fd, &wakeups);

  descriptors.push_back({wake_fd, POLLIN, 0});
  for (const Watch *watch = watches; watch != nullptr; watch = watch->next)
    descriptors.push_back({watch->fd, POLLIN, 0});
  if (timers != nullptr) {
    const int64_t longest = timeout_ms < 0 ? INT_MAX : timeout_ms;
    timeout_ms = static_cast<int>(std::clamp<int64_t>(timers->due_ms - now_ms(), 0, longest));
  }
  return true;
} catch (const std::bad_alloc &) {
  errno = ENOMEM;
  return false;
}

// Raises a fault that has been posted, or is posted during the wait. Signals are let in only by the wait itself, so
// that none can arrive between the first safe point and the wait, and then be slept on.
bool wait_for(std::vector<pollfd> &descriptors, int timeout_ms) {
  sigset_t all;
  sigset_t usual;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &usual);
  const ScopeExit restore([&usual] { pthread_sigmask(SIG_SETMASK, &usual, nullptr); });
  pfm_inhibit();
  pfm_enable();

  const DeferFaults defer;
  const timespec timeout{timeout_ms / 1000, timeout_ms % 1000 * 1'000'000L};
  return ppoll(descriptors.data(), descriptors.size(), timeout_ms >= 0 ? &timeout : nullptr, &usual) >= 0 ||
         errno == EINTR;
}

std::optional<Watch> current_watch(int fd) {
  const Lock lock(loop_lock);
  const Watch *watch = *find_watch(fd);
  return watch != nullptr ? std::optional(*watch) : std::nullopt;
}

Stored<rt_timer_t> take_timer_due_by(int64_t moment_ms) {
  const Lock lock(loop_lock);
  if (timers == nullptr || timers->due_ms > moment_ms) return nullptr;
  return Stored<rt_timer_t>(std::exchange(timers, timers->next));
}

}  // namespace

rt_timer_t *rt_sched(void (*callback)(void *argument), void *argument, int seconds) {
  Stored<rt_timer_t> timer = callback != nullptr ? make_stored<rt_timer_t>() : nullptr;
  if (!timer) return nullptr;
  const int64_t due_ms = now_ms() + int64_t{seconds} * 1000;

  const Lock lock(loop_lock);
  rt_timer_t **place = &timers;
  while (*place != nullptr && (*place)->due_ms <= due_ms) place = &(*place)->next;
  *timer = {*place, due_ms, callback, argument};
  *place = timer.release();
  wake_loop();
  return *place;
}

int rt_handle_fd(rt_event_t event, void (*callback)(int fd, void *argument), int fd, void *argument) {
  if (event != RT_READ || fd < 0) return 0;
  const Lock lock(loop_lock);
  Watch **place = find_watch(fd);
  if (callback == nullptr) {
    if (*place != nullptr) stg_free(std::exchange(*place, (*place)->next));
  } else {
    if (*place == nullptr) *place = make_stored<Watch>().release();
    if (*place == nullptr) return 0;
    **place = {(*place)->next, fd, callback, argument};
  }
  wake_loop();
  return 1;
}

int rt_dispatch(int timeout_ms) {
  std::vector<pollfd> descriptors;
  if (!prepare_wait(descriptors, timeout_ms)) return -1;
  if (!wait_for(descriptors, timeout_ms)) return -1;

  int ran = 0;
  for (const pollfd &descriptor : descriptors) {
    // An earlier callback of this turn may have ended the watch.
    const std::optional<Watch> watch = descriptor.revents != 0 ? current_watch(descriptor.fd) : std::nullopt;
    if (!watch) continue;
    watch->callback(watch->fd, watch->argument);
    ++ran;
  }
  const int64_t now = now_ms();
  while (const Stored<rt_timer_t> timer = take_timer_due_by(now)) {
    timer->callback(timer->argument);
    ++ran;
  }
  return ran;
}
