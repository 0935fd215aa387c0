#include "lib/kesp/client/registry/bindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/lookup_cache.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/client/registry_prop_local/hosts.h"
#include "pfm.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tls_impl.h"
#include "vnthread.h"

using namespace dorvik;

constinit const rgy_rpc_handle_t RGY_RPC_HANDLE_NULL{-1};

namespace {

struct rgy_rpc_binding_t {
  int32_t refcount;
  int32_t mode;
  kesp_handle_t *kesp_handle;  // null marks a free slot, whose host is empty
  char host[RGY_HOSTNAME_SIZE];
  rgy_rpc_cache_t *cache[RGY_DB_ALL];
};

constexpr size_t kFirstTableSize = 8;

constinit rgy_rpc_binding_t *rpc_binding = nullptr;
constinit size_t rpc_binding_count = 0;
constinit bool exit_handler_needed = true;

std::span<rgy_rpc_binding_t> table() { return {rpc_binding, rpc_binding_count}; }

template <class Predicate>
rgy_rpc_binding_t *first_binding(Predicate predicate) {
  const auto found = std::ranges::find_if(table(), predicate);
  return found != table().end() ? &*found : nullptr;
}

rgy_rpc_binding_t &binding_at(rgy_rpc_handle_t handle) {
  kRegistry.require(static_cast<size_t>(handle.index) < rpc_binding_count,
                    "rpc_binding != NULL && h.index >= 0 && h.index < rpc_binding_count");
  return rpc_binding[handle.index];
}

bool is_database(rgy_db_num_t db) { return db >= 0 && db < RGY_DB_ALL; }

void drop_caches(const char *host, rgy_db_num_t db) {
  const DeferFaults defer;
  for (rgy_rpc_binding_t &binding : table()) {
    if (std::strcmp(binding.host, host) != 0) continue;
    if (db == RGY_DB_ALL) std::ranges::for_each(binding.cache, rgy_destroy_cache);
    if (is_database(db)) rgy_destroy_cache(binding.cache[db]);
  }
}

void rgy_destroy_binding(rgy_rpc_binding_t &binding) {
  const DeferFaults defer;
  kesp_free_handle(binding.kesp_handle);
  std::ranges::for_each(binding.cache, rgy_destroy_cache);
  binding = {};
}

kesp_status_t rgy_save_binding(const char *host, int32_t mode, rgy_rpc_binding_t &free_slot) {
  if (const kesp_status_t status = kesp_get_handle_prim(host, mode, &free_slot.kesp_handle)) return status;
  copy_text(free_slot.host, host);
  free_slot.mode = mode;
  return TBS_ST_OK;
}

void rgy_deallocate_bindings(void * /*unused*/) {
  // Nobody is left to catch a fault.
  pfm_inhibit();
  // A thread that is still at work must neither lose its binding nor hold up the exit.
  if (vnthread_mutex_trylock(&registry_cache_lock) != 0) return;
  const ScopeExit unlock_registry([] { vnthread_mutex_unlock(&registry_cache_lock); });
  if (vnthread_mutex_trylock(&kesp_call_lock) != 0) return;
  const ScopeExit unlock_calls([] { vnthread_mutex_unlock(&kesp_call_lock); });

  std::ranges::for_each(table(), rgy_destroy_binding);
  stg_free(std::exchange(rpc_binding, nullptr));
  rpc_binding_count = 0;
  trace_cache_statistics();
}

// Returns the first new slot, or null.
rgy_rpc_binding_t *rgy_allocate_more_bindings() {
  if (std::exchange(exit_handler_needed, false)) pfm_on_exit(rgy_deallocate_bindings, nullptr);
  const size_t count = std::max(kFirstTableSize, 2 * rpc_binding_count);
  auto *grown = static_cast<rgy_rpc_binding_t *>(stg_malloc(count * sizeof(rgy_rpc_binding_t)));
  if (grown == nullptr) return nullptr;
  rgy_rpc_binding_t *first_new = std::copy_n(rpc_binding, rpc_binding_count, grown);
  std::fill(first_new, grown + count, rgy_rpc_binding_t{});
  stg_free(std::exchange(rpc_binding, grown));
  rpc_binding_count = count;
  return first_new;
}

// A free slot; else one that nobody refers to, emptied; else a new one.
rgy_rpc_binding_t *claim_slot() {
  if (auto *free_slot = first_binding([](const auto &binding) { return binding.kesp_handle == nullptr; }))
    return free_slot;
  rgy_rpc_binding_t *idle = first_binding([](const auto &binding) { return binding.refcount == 0; });
  if (idle == nullptr) return rgy_allocate_more_bindings();
  rgy_destroy_binding(*idle);
  return idle;
}

void rgy_unbind_handle(rgy_rpc_handle_t &handle) {
  const auto index = static_cast<size_t>(std::exchange(handle, RGY_RPC_HANDLE_NULL).index);
  if (index < rpc_binding_count && rpc_binding[index].refcount > 0) --rpc_binding[index].refcount;
}

bool did_not_answer(kesp_status_t status) { return status == TBS_ST_RPC_FAILED || status == TBS_ST_UNREACHABLE; }

}  // namespace

namespace dorvik {

Binding::~Binding() { rgy_unbind_handle(handle_); }

kesp_status_t Binding::rgy_bind_handle(const char *host, int32_t mode, rgy_db_num_t db) {
  host_ = host;
  if (is_empty(host) || std::strlen(host) >= RGY_HOSTNAME_SIZE) return TBS_ST_INVALID;
  if (mode != KESP_CRED_ANONYMOUS) drop_caches(host, db);

  // A binding with the caller's credentials serves anonymous reads too.
  rgy_rpc_binding_t *binding = first_binding([host, mode](const rgy_rpc_binding_t &candidate) {
    return std::strcmp(candidate.host, host) == 0 && (mode == KESP_CRED_ANONYMOUS || candidate.mode == mode);
  });
  if (binding == nullptr) {
    binding = claim_slot();
    if (binding == nullptr) return TBS_ST_NO_STORAGE;
    if (const kesp_status_t status = rgy_save_binding(host, mode, *binding)) return status;
  }
  ++binding->refcount;
  handle_ = {static_cast<int32_t>(binding - rpc_binding)};
  return TBS_ST_OK;
}

kesp_status_t Binding::rgy_bind_handle_or_default(const char *host, int32_t mode, rgy_db_num_t db) {
  if (host != nullptr) return rgy_bind_handle(host, mode, db);
  const auto bind = [this, mode, db](std::string_view name) {
    copy_text(chosen_host_, name);
    return rgy_bind_handle(chosen_host_, mode, db);
  };

  const char *default_host = nullptr;
  if (const kesp_status_t status = rgy_load_svrloc(&default_host)) return status;
  if (const kesp_status_t status = bind(default_host); !did_not_answer(status)) return status;

  host_ = nullptr;
  char *list = nullptr;
  if (const kesp_status_t status = rgy_get_cached_backup_list(&list)) return status;
  const Stored<char> owned_list(list);
  std::string_view backups = list;
  for (std::string_view backup; !(backup = next_token(backups, " \n\t:;")).empty();) {
    if (const kesp_status_t status = bind(backup); !did_not_answer(status)) return status;
  }
  host_ = nullptr;
  return TBS_ST_FAILED;
}

kesp_handle_t *Binding::rgy_kesp_handle() const { return binding_at(handle_).kesp_handle; }

rgy_rpc_cache_t *Binding::rgy_rpc_get_cache(rgy_db_num_t db) const {
  return is_database(db) ? rgy_current_cache(binding_at(handle_).cache[db]) : nullptr;
}

void Binding::rgy_rpc_flush_cache(rgy_db_num_t db) const {
  if (!is_database(db)) return;
  drop_caches(binding_at(handle_).host, db);
  count_timestamp_flush();
}

}  // namespace dorvik

kesp_status_t rgy_get_cached_backup_list(char **list) {
  if (list == nullptr) return TBS_ST_INVALID;
  *list = nullptr;
  RegistryHosts hosts;
  if (const kesp_status_t status = hosts.read()) return status;
  *list = stg_strdup(hosts.backups);
  return *list != nullptr ? TBS_ST_OK : TBS_ST_NO_STORAGE;
}
