#include <rpc/rpc.h>

#include <cstdint>
#include <ctime>
#include <utility>

#include "credmap.h"
#include "fileutl.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/kesp_clnt/broker_address.h"
#include "lib/kesp/client/kesp_clnt/broker_client.h"
#include "lib/kesp/client/kesp_clnt/handle_cache.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "stg.h"
#include "sysutl.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

constexpr time_t kContactLifetime = 5;

// How one attempt to make a shared handle usable ended.
struct Outcome {
  kesp_status_t status = TBS_ST_OK;
  // The broker was not reached, as opposed to having refused us. A fresh connection may do better.
  bool unreachable = false;
  KespMsg explanation = KespMsg::kCannotContact;
};

int32_t default_protocol() {
  const int32_t protocol = protocol_index(cur_service_proto);
  if (protocol == KESP_PROTO_NONE) kKespClnt.panic();
  return protocol;
}

kesp_cached_handle_t *new_shared_handle(const HandleKey &key) {
  Stored<kesp_cached_handle_t> shared = make_stored<kesp_cached_handle_t>();
  if (!shared) return nullptr;
  *shared = {.refcount = 1,
             .bucket = kNotCached,
             .fd = -1,
             .protocol = key.protocol,
             .cred_mode = key.cred_mode,
             .generic = key.generic,
             .generic_prog = key.generic_prog};
  return shared.release();
}

Outcome locate_broker(kesp_cached_handle_t &shared, const char *name, bool quiet) {
  if (const kesp_status_t status = resolve_broker_host(name, quiet, shared.server_addr)) return {status};
  shared.host = stg_strdup(name);
  if (shared.host == nullptr) return {TBS_ST_NO_STORAGE};
  if (fileutl_is_localhost(name) && (tbs_product_comp_test(TBS_COMP_SERVERS) & TBS_COMP_SERVERS) == 0) {
    return {.status = TBS_ST_RPC_FAILED, .unreachable = true, .explanation = KespMsg::kClientOnly};
  }

  uint16_t port = 0;
  kesp_get_port(name, &port);
  for (uint32_t i = 0; i < shared.server_addr.addr_count; ++i) {
    sysutl_sockaddr_set_port(&shared.server_addr.addrs[i].sa, port);
  }
  return {};
}

AUTH *kesp_handle_load_auth(const kesp_cached_handle_t &shared, const char *host) {
  return shared.cred_mode == KESP_CRED_ANONYMOUS ? credmap_authunix_create_nobody() : credmap_auth_create_default(host);
}

Outcome kesp_contact(const BrokerRef &broker, bool quiet) {
  const time_t now = time(nullptr);
  if (now < broker.shared().last_contact + kContactLifetime) return {};

  kesp_contact_req_t request{.version = KESP_PROTOCOL_VERSION};
  Reply<kesp_contact_reply_t> reply;
  if (const clnt_stat failure = broker.send(KESP_PROC_CONTACT, request, reply)) {
    if (!quiet && failure != RPC_TIMEDOUT) broker.call_failed("kesp_contact");
    return {.status = TBS_ST_RPC_FAILED, .unreachable = true};
  }
  // An older broker answers our version with a mismatch, but we can speak its own.
  if (reply.status() != TBS_ST_OK && reply.status() != TBS_ST_MISMATCH) return {reply.status()};
  if (reply->version != KESP_PROTOCOL_VERSION && reply->version != KESP_PROTOCOL_VERSION_V70) return {TBS_ST_MISMATCH};
  broker.shared().version = reply->version;
  broker.shared().last_contact = now;
  return {};
}

// Supplies whatever the handle's shared part still lacks: addresses, a client, a recent contact.
Outcome make_usable(kesp_handle_t &handle, const char *name, bool quiet) {
  if (handle.cached == nullptr) return {TBS_ST_NO_STORAGE};
  kesp_cached_handle_t &shared = *handle.cached;
  if (shared.host == nullptr) {
    const Outcome located = locate_broker(shared, name, quiet);
    if (located.status != TBS_ST_OK) return located;
  }
  if (shared.clnt == nullptr) {
    if (!open_broker_client(shared)) return {.status = TBS_ST_FAILED, .unreachable = true};
    shared.clnt->cl_auth = kesp_handle_load_auth(shared, name);
    if (shared.clnt->cl_auth == nullptr) return {TBS_ST_FAILED};
  }
  return kesp_contact(BrokerRef(&handle), quiet);
}

// Gives up the shared part and takes it out of the cache. Its other holders keep it until they release it.
void drop_shared(kesp_handle_t &handle) {
  if (handle.cached == nullptr) return;
  const DeferFaults defer;
  --handle.cached->refcount;
  kesp_release_handle(std::exchange(handle.cached, nullptr));
}

kesp_status_t kesp_get_handle_prim_timeout_proto(HandleKey key, kesp_handle_t **result,
                                                 int timeout = kDefaultTimeoutSeconds, bool quiet = false) {
  if (result == nullptr) return TBS_ST_INVALID;
  *result = nullptr;
  const Lock lock(kesp_call_lock);
  key.host = broker_host_name(key.host, quiet);
  if (key.host == nullptr) return TBS_ST_NOT_FOUND;
  const int32_t bucket = kesp_hash_name_and_proto(key.host, key.protocol);

  Stored<kesp_handle_t> handle = make_stored<kesp_handle_t>();
  if (!handle) return TBS_ST_NO_STORAGE;
  handle->timeout = {timeout, 0};
  ScopeExit drop_on_failure([&] { drop_shared(*handle); });
  {
    const DeferFaults defer;
    handle->cached = kesp_get_shared_handle_from_cache(key, bucket);
    if (handle->cached == nullptr) handle->cached = new_shared_handle(key);
  }

  Outcome outcome = make_usable(*handle, key.host, quiet);
  if (outcome.unreachable && handle->cached->bucket != kNotCached) {
    drop_shared(*handle);
    handle->cached = new_shared_handle(key);
    outcome = make_usable(*handle, key.host, quiet);
  }
  if (outcome.unreachable && !quiet) report_error(outcome.explanation, handle->cached->host);
  if (outcome.status != TBS_ST_OK) return outcome.status;

  if (handle->cached->bucket == kNotCached) {
    const DeferFaults defer;
    kesp_enter_shared_handle(handle->cached, bucket);
  }
  drop_on_failure.dismiss();
  *result = handle.release();
  return TBS_ST_OK;
}

}  // namespace

namespace dorvik {

kesp_status_t kesp_get_handle_prim_timeout(const char *host, int32_t cred_mode, kesp_handle_t **handle, int timeout,
                                           bool quiet) {
  return kesp_get_handle_prim_timeout_proto({host, default_protocol(), cred_mode}, handle, timeout, quiet);
}

}  // namespace dorvik

kesp_status_t kesp_get_handle(const char *host, kesp_handle_t **handle) {
  return kesp_get_handle_prim_timeout_proto({host, default_protocol(), KESP_CRED_ANONYMOUS}, handle);
}

kesp_status_t kesp_get_handle_proto(const char *host, int32_t protocol, kesp_handle_t **handle) {
  return kesp_get_handle_prim_timeout_proto({host, protocol, KESP_CRED_ANONYMOUS}, handle);
}

kesp_status_t kesp_get_handle_prim(const char *host, int32_t cred_mode, kesp_handle_t **handle) {
  return kesp_get_handle_prim_timeout_proto({host, default_protocol(), cred_mode}, handle);
}

kesp_status_t kesp_get_handle_prim_proto(const char *host, int32_t protocol, int32_t cred_mode, int quiet,
                                         kesp_handle_t **handle) {
  return kesp_get_handle_prim_timeout_proto({host, protocol, cred_mode}, handle, kDefaultTimeoutSeconds, quiet != 0);
}

kesp_status_t kesp_get_generic_service_handle(const char *host, int32_t protocol, uint32_t program,
                                              kesp_handle_t **handle) {
  return kesp_get_handle_prim_timeout_proto({host, protocol, KESP_CRED_ANONYMOUS, true, program}, handle);
}
