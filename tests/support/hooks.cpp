#include "tests/support/hooks.h"

#include <dlfcn.h>
#include <netdb.h>
#include <rpc/rpc.h>
#include <sys/eventfd.h>
#include <sys/poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imsg.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tests/support/broker.h"
#include "vnthread.h"

// The definition that this file hides.
#define NEXT(function)                                                                             \
  [] {                                                                                             \
    static const auto next = reinterpret_cast<decltype(&(function))>(dlsym(RTLD_NEXT, #function)); \
    return next;                                                                                   \
  }()

namespace dorvik::test {
namespace {

constexpr int64_t kMicro = 1'000'000;

// 2027-01-15T08:00:00Z
constinit std::atomic<int64_t> now_us = 1'800'000'000 * kMicro;
constinit std::atomic<int> bad_close_count = 0;
constinit std::optional<uid_t> pretended_user;
void (*exit_handler)(void *) = nullptr;

// How many more allocations of this thread succeed before one fails; negative when none is to fail.
constinit thread_local long allocations_left = -1;

bool allocation_fails() { return allocations_left >= 0 && allocations_left-- == 0; }

// Messages may be printed while allocations fail, so the record of their severities allocates nothing.
constinit std::mutex severities_lock;
constinit std::array<char, 4096> printed_severities{};
constinit size_t printed_count = 0;

void record_severity(imsg_severity_t severity) {
  const std::lock_guard lock(severities_lock);
  if (printed_count < printed_severities.size())
    printed_severities[printed_count++] = static_cast<char>('0' + severity);
}

constinit std::mutex watch_lock;
constinit std::atomic<vnthread_mutex_t *> watched_mutex = nullptr;

std::function<void()> &on_watched_wait() {
  static std::function<void()> waiting;
  return waiting;
}

constinit thread_local std::string_view failing_function;
constinit thread_local int passing_calls = 0;

bool call_fails(std::string_view function) {
  if (function != failing_function || passing_calls-- != 0) return false;
  errno = EIO;
  return true;
}

struct Host {
  std::vector<std::string> addresses;
  int error = 0;
};

std::map<std::string, Host, std::less<>> &hosts() {
  static std::map<std::string, Host, std::less<>> known{
      {"localhost", {{"127.0.0.1"}}}, {"testhost", {{"127.0.0.1"}}}, {"alpha", {{"127.0.0.2"}}},
      {"beta", {{"127.0.0.3"}}},      {"gamma", {{"127.0.0.4"}}},
  };
  return known;
}

}  // namespace

void advance_clock(double seconds) { now_us += std::llround(seconds * kMicro); }

void set_clock(time_t now) { now_us = now * kMicro; }

void set_host_addresses(const std::string &name, const std::vector<std::string> &addresses) {
  hosts()[name] = {addresses};
}

void set_host_error(const std::string &name, int getaddrinfo_error) { hosts()[name] = {{}, getaddrinfo_error}; }

void with_each_allocation_failing(const std::function<void()> &operation,
                                  const std::function<void(bool failed)> &check) {
  hosts();
  bool failed = true;
  for (long round = 0; failed; ++round) {
    allocations_left = round;
    operation();
    failed = std::exchange(allocations_left, -1) < 0;
    check(failed);
  }
}

void run_exit_handler() { exit_handler(nullptr); }

void pretend_to_be_user(uid_t uid) { pretended_user = uid; }

void watch_waits_for(vnthread_mutex_t *mutex, std::function<void()> waiting) {
  const std::lock_guard lock(watch_lock);
  on_watched_wait() = std::move(waiting);
  watched_mutex = mutex;
}

void fail_call(const char *function, int passing) {
  failing_function = function;
  passing_calls = passing;
}

int bad_closes() { return bad_close_count; }

std::string severities() {
  const std::lock_guard lock(severities_lock);
  return {printed_severities.data(), std::exchange(printed_count, 0)};
}

}  // namespace dorvik::test

using namespace dorvik::test;

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)

time_t time(time_t *result) noexcept {
  const time_t now = now_us / kMicro;
  if (result != nullptr) *result = now;
  return now;
}

int gettimeofday(timeval *result, void * /*zone*/) noexcept {
  const int64_t now = now_us;
  *result = {now / kMicro, now % kMicro};
  return 0;
}

// Only the event loop's clock: the C++ library's timed waits need theirs to run.
int clock_gettime(clockid_t clock, timespec *result) noexcept {
  if (clock != CLOCK_BOOTTIME) return NEXT(clock_gettime)(clock, result);
  const int64_t now = now_us;
  *result = {now / kMicro, now % kMicro * 1000};
  return 0;
}

unsigned sleep(unsigned seconds) {
  advance_clock(seconds);
  return 0;
}

// libtirpc waits for a reply with one descriptor and a time limit.
int poll(pollfd *descriptors, nfds_t count, int timeout_ms) {
  if (count != 1 || timeout_ms <= 0) return NEXT(poll)(descriptors, count, timeout_ms);
  pollfd both[] = {descriptors[0], {unanswered_requests_fd(), POLLIN, 0}};
  const int ready = NEXT(poll)(both, 2, timeout_ms);
  descriptors[0] = both[0];
  if (ready <= 0) return ready;
  if (both[0].revents != 0) return 1;
  eventfd_t taken = 0;
  eventfd_read(both[1].fd, &taken);
  advance_clock(timeout_ms / 1000.0);
  return 0;
}

int gethostname(char *name, size_t size) noexcept {
  return !call_fails("gethostname") && dorvik::copy_text(name, size, "testhost") ? 0 : -1;
}

int getsockname(int fd, sockaddr *address, socklen_t *size) noexcept {
  return call_fails("getsockname") ? -1 : NEXT(getsockname)(fd, address, size);
}

CLIENT *clnt_dg_create(int fd, const netbuf *server, rpcprog_t program, rpcvers_t version, u_int send_size,
                       u_int receive_size) {
  if (!call_fails("clnt_dg_create")) return NEXT(clnt_dg_create)(fd, server, program, version, send_size, receive_size);
  rpc_createerr.cf_stat = RPC_TLIERROR;
  return nullptr;
}

AUTH *authunix_create(char *host, uid_t uid, uid_t gid, int count, uid_t *groups) {
  return call_fails("authunix_create") ? nullptr : NEXT(authunix_create)(host, uid, gid, count, groups);
}

int getaddrinfo(const char *name, const char *service, const addrinfo *hints, addrinfo **list) {
  addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
  numeric.ai_flags = AI_NUMERICHOST;
  const auto host = hosts().find(dorvik::or_empty(name));
  if (host == hosts().end()) return NEXT(getaddrinfo)(name, service, &numeric, list);

  // freeaddrinfo releases a list node by node, so lists can be joined.
  for (const std::string &address : host->second.addresses) {
    if (const int error = NEXT(getaddrinfo)(address.c_str(), service, &numeric, list)) return error;
    while (*list != nullptr) list = &(*list)->ai_next;
  }
  return host->second.error;
}

uid_t geteuid() noexcept { return pretended_user.value_or(NEXT(geteuid)()); }

int close(int fd) {
  const int result = NEXT(close)(fd);
  if (result != 0 && errno == EBADF) ++bad_close_count;
  return result;
}

void pfm_on_exit(void (*handler)(void *), void *argument) {
  exit_handler = handler;
  NEXT(pfm_on_exit)(handler, argument);
}

// The platform is handed each message as a finished text, so that its severity can be recorded on the way.
void imsg_print(imsg_severity_t severity, const void *table, int index, ...) {
  const auto *messages = static_cast<const imsg_table_t *>(table);
  const char *format = "";
  if (table != nullptr && index == IMSG_LITERAL) format = static_cast<const char *>(table);
  if (table != nullptr && index >= 0 && index < messages->count) format = messages->texts[index];

  va_list arguments;
  va_start(arguments, index);
  va_list again;
  va_copy(again, arguments);
  char small[1024];
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  char *text = length >= 0 && static_cast<size_t>(length) >= sizeof small
                   ? static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1))
                   : nullptr;
  if (text != nullptr) std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  va_end(again);

  const char *finished = text != nullptr ? text : length >= 0 ? small : "";
  if (*finished != '\0') record_severity(severity);
  NEXT(imsg_print)(severity, "%s", IMSG_LITERAL, finished);
  std::free(text);
}

// A thread that finds the watched mutex held says so before it waits.
void vnthread_mutex_lock(vnthread_mutex_t *mutex) {
  if (mutex == watched_mutex) {
    if (vnthread_mutex_trylock(mutex) == 0) return;
    const std::lock_guard lock(watch_lock);
    if (on_watched_wait()) on_watched_wait()();
  }
  NEXT(vnthread_mutex_lock)(mutex);
}

void *stg_malloc(size_t size) { return allocation_fails() ? nullptr : NEXT(stg_malloc)(size); }

void *stg_realloc(void *block, size_t size) { return allocation_fails() ? nullptr : NEXT(stg_realloc)(block, size); }

char *stg_strdup(const char *text) { return allocation_fails() ? nullptr : NEXT(stg_strdup)(text); }

void *stg_alloc(stg_area_t *area, size_t size) { return allocation_fails() ? nullptr : NEXT(stg_alloc)(area, size); }

void *operator new(size_t size, const std::nothrow_t & /*tag*/) noexcept {
  return allocation_fails() ? nullptr : std::malloc(size);
}

void *operator new(size_t size) {
  void *block = operator new(size, std::nothrow);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void *block) noexcept { std::free(block); }

void operator delete(void *block, size_t /*size*/) noexcept { std::free(block); }

// A decoder that believes a hostile length fails the test instead of quietly reserving gigabytes.
extern "C" const char *__asan_default_options() { return "max_allocation_size_mb=256"; }

// NOLINTEND(readability-inconsistent-declaration-parameter-name)
