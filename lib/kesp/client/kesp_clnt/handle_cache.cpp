/*
 * Keeps broker connections for reuse by several callers and closes them once they have been idle
 * for too long. A shared handle sits in a hash chain; when its last reference goes, it also joins
 * the idle list, and the next lookup with the same key takes it off again. Going idle enforces the
 * limits on handles and sockets and makes sure that a timer is pending, which later destroys
 * expired handles and re-arms itself for the oldest one left. The two counters describe the idle
 * list only, so each insertion and removal has to adjust them.
 */
#include "lib/kesp/client/kesp_clnt/handle_cache.h"

#include <rpc/rpc.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ctime>
#include <utility>

#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "llist.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "rt.h"
#include "stg.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"
#include "vnthread.h"

using namespace dorvik;

constinit vnthread_mutex_t kesp_call_lock = VNTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr uint32_t kBuckets = 10;
constexpr int kMaxIdleHandles = 5;
constexpr int kMaxIdleSockets = 2;
constexpr time_t kIdleSeconds = 60;

constinit kesp_cached_handle_t *kesp_handle_hash_tb[kBuckets] = {};
constinit llist_d_t kesp_handle_lru{};  // oldest release first
constinit int kesp_num_cached_handles = 0;
constinit int kesp_num_cached_sockets = 0;
constinit rt_timer_t *kesp_handle_cache_close_h = nullptr;

kesp_cached_handle_t *handle_of(const llist_d_elem_t *element) {
  return static_cast<kesp_cached_handle_t *>(element->owner);
}

bool has_key(const kesp_cached_handle_t &shared, const HandleKey &key) {
  return shared.protocol == key.protocol && shared.cred_mode == key.cred_mode && (shared.generic != 0) == key.generic &&
         shared.generic_prog == key.generic_prog && equal_ignoring_case(shared.host, key.host);
}

// Closes the connection and forgets what was learned through it.
void disconnect(kesp_cached_handle_t *shared) {
  if (CLIENT *client = std::exchange(shared->clnt, nullptr)) {
    // Destroying a client does not destroy its auth object, so that goes first, while the client
    // can still be read.
    if (client->cl_auth != nullptr) auth_destroy(client->cl_auth);
    clnt_destroy(client);
    // A TCP client has closed its socket itself.
    if (shared->protocol == KESP_PROTO_UDP) close(shared->fd);
    shared->fd = -1;
  }
  // What was learned about the host goes with the connection, so the next query asks the broker
  // again. The first call frees the strings, the second the record.
  kesp_hostinfo_free(shared->hostinfo);
  stg_free(std::exchange(shared->hostinfo, nullptr));
}

// Must run before disconnect(), because clnt tells whether this handle was counted as an idle
// socket.
void kesp_rm_lru_cached_handle(kesp_cached_handle_t *shared) {
  llist_d_remove(&kesp_handle_lru, &shared->lru_elem);
  --kesp_num_cached_handles;
  if (shared->clnt != nullptr) --kesp_num_cached_sockets;
}

void destroy_oldest_idle() {
  kKespClnt.require(kesp_handle_lru.head != nullptr, "!llist_d_empty(&kesp_handle_lru)");
  kesp_cached_handle_t *oldest = handle_of(kesp_handle_lru.head);
  kesp_rm_lru_cached_handle(oldest);
  // An idle handle has no references, so this unlinks it from its hash chain and frees it.
  kesp_release_handle(oldest);
}

void enforce_idle_limits() {
  while (kesp_num_cached_handles > kMaxIdleHandles) destroy_oldest_idle();
  // Closes connections from the oldest on but leaves the handles cached. With four connected idle
  // handles, the first two lose their sockets and all four can still be found.
  for (llist_d_elem_t *idle = kesp_handle_lru.head; kesp_num_cached_sockets > kMaxIdleSockets; idle = idle->next) {
    kKespClnt.require(idle != nullptr, "!llist_d_end(&kesp_handle_lru, lru_elem)");
    if (handle_of(idle)->clnt != nullptr) --kesp_num_cached_sockets;
    disconnect(handle_of(idle));
  }
}

void destroy_expired(time_t now) {
  // The list is ordered by release time, so the first handle that has not expired ends the search.
  // One that has been idle for exactly 60 seconds stays; at 61 it goes.
  while (kesp_handle_lru.head != nullptr && handle_of(kesp_handle_lru.head)->last_release < now - kIdleSeconds) {
    destroy_oldest_idle();
  }
}

void kesp_cached_handle_close_check(void *unused);

// Arms the timer for the second in which a handle that has been idle for `idle_for` seconds expires.
void arm_idle_timer(time_t idle_for) {
  // A handle idle for 45 seconds gives a delay of 16. The clamp covers clock jumps: a negative
  // idle time waits 61 seconds, an overlong one 1 second.
  const time_t delay = std::clamp<time_t>(kIdleSeconds + 1 - idle_for, 1, kIdleSeconds + 1);
  kesp_handle_cache_close_h = rt_sched(kesp_cached_handle_close_check, nullptr, static_cast<int>(delay));
  if (kesp_handle_cache_close_h == nullptr) {
    kKespClnt.log_internal_error(__LINE__, TBS_CMSG_FAILED, "rt_sched", tbs_strerror(TBS_ST_FAILED));
  }
}

void kesp_cached_handle_close_check(void * /*unused*/) {
  const time_t now = time(nullptr);
  const Lock lock(kesp_call_lock);
  const DeferFaults defer;
  kKespClnt.require(kesp_handle_cache_close_h != nullptr, "kesp_handle_cache_close_h != NULL");
  // The timer has fired and is spent. Clearing the handle lets make_idle() arm a new one if the
  // list is empty now.
  kesp_handle_cache_close_h = nullptr;
  destroy_expired(now);
  if (kesp_handle_lru.head != nullptr) arm_idle_timer(now - handle_of(kesp_handle_lru.head)->last_release);
}

void make_idle(kesp_cached_handle_t *shared) {
  shared->last_release = time(nullptr);
  llist_d_insert(&kesp_handle_lru, &shared->lru_elem, shared);
  ++kesp_num_cached_handles;
  if (shared->clnt != nullptr) ++kesp_num_cached_sockets;
  enforce_idle_limits();
  // A timer that is already pending fires before this handle expires and then re-arms itself, so
  // one timer is enough.
  if (kesp_handle_cache_close_h == nullptr) arm_idle_timer(0);
}

}  // namespace

namespace dorvik {

// The host must not be null. The result lies between 0 and 9 and serves directly as a table index:
// for "a" and protocol 1, rotating 1 by 5 gives 32, adding 97 gives 129, and the bucket is 9.
int32_t kesp_hash_name_and_proto(const char *host, int32_t protocol) {
  auto hash = static_cast<uint32_t>(protocol);
  for (const char c : std::string_view(host)) hash = std::rotl(hash, 5) + static_cast<unsigned char>(c);
  return static_cast<int32_t>(hash % kBuckets);
}

kesp_cached_handle_t *kesp_get_shared_handle_from_cache(const HandleKey &key, int32_t bucket) {
  kesp_cached_handle_t *shared = kesp_handle_hash_tb[bucket];
  while (shared != nullptr && !has_key(*shared, key)) shared = shared->hash_next;
  // A count of zero before the increment means that the handle was idle, so it has to leave the
  // idle list as it gains its first user.
  if (shared != nullptr && shared->refcount++ == 0) kesp_rm_lru_cached_handle(shared);
  return shared;
}

void kesp_enter_shared_handle(kesp_cached_handle_t *shared, int32_t bucket) {
  shared->hash_next = std::exchange(kesp_handle_hash_tb[bucket], shared);
  shared->bucket = bucket;
}

void kesp_release_handle(kesp_cached_handle_t *shared) {
  // Resetting the bucket while unlinking makes a second call skip the chain, where the search
  // would run off the end.
  if (shared->bucket != kNotCached) {
    kesp_cached_handle_t **link = &kesp_handle_hash_tb[std::exchange(shared->bucket, kNotCached)];
    while (*link != shared) link = &(*link)->hash_next;
    *link = shared->hash_next;
  }
  // A handle still in use is now merely out of reach for new lookups; the last kesp_free_handle()
  // finds kNotCached and destroys it.
  if (shared->refcount > 0) return;
  disconnect(shared);
  stg_free(shared->host);
  stg_free(shared);
}

}  // namespace dorvik

void kesp_free_handle(kesp_handle_t *handle) {
  if (handle == nullptr) return;
  const Lock lock(kesp_call_lock);
  const DeferFaults defer;
  // The caller's own handle is freed on every return from here; the shared one behind it may live
  // on.
  const Stored<kesp_handle_t> owned(handle);
  kesp_cached_handle_t *shared = handle->cached;
  if (--shared->refcount > 0) return;
  if (shared->refcount < 0) kKespClnt.panic();
  if (shared->bucket == kNotCached) {
    kesp_release_handle(shared);
  } else {
    make_idle(shared);
  }
}

// Destroys only handles that have outlived the idle time; fresher ones stay cached.
void kesp_free_cached_handles() {
  const time_t now = time(nullptr);
  const Lock lock(kesp_call_lock);
  const DeferFaults defer;
  destroy_expired(now);
}

CLIENT *kesp_get_rpc_clnt(const kesp_handle_t *handle) { return handle != nullptr ? handle->cached->clnt : nullptr; }

void kesp_get_addr(const kesp_handle_t *handle, kesp_server_addr_t *addresses) {
  if (!all_given(handle, addresses)) return;
  const Lock lock(kesp_call_lock);
  *addresses = handle->cached->server_addr;
}

uint32_t kesp_get_server_protocol_version(const kesp_handle_t *handle) {
  if (handle == nullptr) return 0;
  const Lock lock(kesp_call_lock);
  return handle->cached->version;
}
