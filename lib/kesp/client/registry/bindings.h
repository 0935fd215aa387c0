// A binding ties a registry host and a credential mode to a broker handle and to that host's lookup caches. Bindings
// are shared, and outlive their users, so that handles and caches stay warm.
#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/lookup_cache.h"
#include "lib/kesp/client/registry/module.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tls_impl.h"

namespace dorvik {

// Holds registry_cache_lock and, once bound, one reference to a binding, for the length of an operation.
class Binding {
 public:
  Binding() = default;
  DORVIK_NOT_COPYABLE(Binding);
  ~Binding();

  // A bind with the caller's credentials announces a change: it drops the host's cached replies for `db`.
  kesp_status_t rgy_bind_handle(const char *host, int32_t mode, rgy_db_num_t db);

  // For a null host, binds the default registry host or else the first of its backups that answers.
  kesp_status_t rgy_bind_handle_or_default(const char *host, int32_t mode, rgy_db_num_t db);

  // The host that was bound or tried last; null when the backups ran out.
  const char *host() const { return host_; }

  kesp_handle_t *rgy_kesp_handle() const;

  // Null when the database has no cache.
  rgy_rpc_cache_t *rgy_rpc_get_cache(rgy_db_num_t db) const;

  // Drops the cached replies for a database in every binding of the host.
  void rgy_rpc_flush_cache(rgy_db_num_t db) const;

 private:
  Lock lock_{registry_cache_lock};
  rgy_rpc_handle_t handle_ = RGY_RPC_HANDLE_NULL;  // a position, because the table moves when it grows
  const char *host_ = nullptr;
  char chosen_host_[RGY_HOSTNAME_SIZE] = "";
};

}  // namespace dorvik
