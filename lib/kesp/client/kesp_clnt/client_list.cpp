#include <rpc/rpc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "clnt_list.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/kesp_clnt/markers.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

using BrokerKey = char[256];

constexpr char kRegistrationMarker[] = "ClientList";
constexpr time_t kRegistrationLifetime = 21600;

// The brokers that this process has dealt with. Filled in order and never emptied; guarded by kesp_call_lock.
constinit BrokerKey registered_brokers[2] = {};

// True once for each of the first two brokers.
bool claim_slot(const BrokerKey &key) {
  for (BrokerKey &slot : registered_brokers) {
    if (is_empty(slot)) return copy_text(slot, key);
    if (std::strcmp(slot, key) == 0) break;
  }
  return false;
}

// A reply's own routine leaves its entries to the caller; this one releases them.
bool_t release_entries(XDR *xdrs, kesp_clnt_list_get_reply_t *batch) {
  return code_fields(xdrs, ez_array(batch->entries, batch->count));
}

}  // namespace

kesp_status_t kesp_clnt_list_get(kesp_handle_t *handle, int32_t arg1, uint32_t arg2, int32_t *cursor, int32_t *value,
                                 uint32_t *count, clnt_entry_t **entries) {
  if (handle == nullptr || cursor == nullptr || count == nullptr || entries == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  kesp_clnt_list_get_req_t request{.arg1 = arg1, .arg2 = arg2, .cursor = *cursor};
  Reply<kesp_clnt_list_get_reply_t> reply(broker.speaks_v70() ? xdr_kesp_clnt_list_get_v70_reply_t
                                                              : xdr_kesp_clnt_list_get_reply_t);
  const kesp_status_t status = broker.speaks_v70()
                                   ? broker.call(KESP_PROC_CLNT_LIST_GET_V70, "kesp_clnt_list_get_v70", request, reply)
                                   : broker.call(KESP_PROC_CLNT_LIST_GET, "kesp_clnt_list_get", request, reply);
  if (status != TBS_ST_OK) return status;
  *cursor = reply->cursor;
  deliver(value, reply->value);
  *count = reply->count;
  *entries = reply->entries;
  return TBS_ST_OK;
}

void kesp_clnt_list_get_free(kesp_handle_t *handle, uint32_t count, clnt_entry_t **entries) {
  if (entries == nullptr) return;
  kesp_clnt_list_get_reply_t batch{.count = count, .entries = std::exchange(*entries, nullptr)};
  release_through(handle, release_entries, batch);
}

kesp_status_t kesp_clnt_list_lookup(kesp_handle_t *handle, const char *hostname, clnt_entry_t *entry) {
  if (handle == nullptr || hostname == nullptr || entry == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  kesp_clnt_list_lookup_req_t request{.hostname = for_encoding(hostname)};
  Reply<kesp_clnt_list_lookup_reply_t> reply(broker.speaks_v70() ? xdr_kesp_clnt_list_lookup_v70_reply_t
                                                                 : xdr_kesp_clnt_list_lookup_reply_t);
  const rpcproc_t procedure = broker.speaks_v70() ? KESP_PROC_CLNT_LIST_LOOKUP_V70 : KESP_PROC_CLNT_LIST_LOOKUP;
  if (const clnt_stat failure = broker.send(procedure, request, reply)) {
    return failure == RPC_PROCUNAVAIL ? TBS_ST_MISMATCH : TBS_ST_RPC_FAILED;
  }
  if (reply.status() == TBS_ST_OK) *entry = std::exchange(reply->entry, {});
  return reply.status();
}

void kesp_clnt_list_lookup_free(kesp_handle_t *handle, const clnt_entry_t *entry) {
  if (entry == nullptr) return;
  kesp_clnt_list_lookup_reply_t reply{.entry = *entry};
  release_through(handle, xdr_kesp_clnt_list_lookup_reply_t, reply);
}

void kesp_clnt_list_register(kesp_handle_t *handle) {
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  BrokerKey key = "";
  if (!broker || sysutl_host_numeric(&broker.shared().server_addr.addrs[0].sa, sizeof key, key) != 0) return;
  std::replace(key, key + std::strlen(key), ':', '_');
  if (!claim_slot(key) || kesp_marker_check(kRegistrationMarker, key, kRegistrationLifetime)) return;
  // Set first: a broker that cannot take the registration is not asked again by every process.
  kesp_marker_set(kRegistrationMarker, key);

  kesp_clnt_list_register_req_t request{};
  if (clnt_list_get_local_hostinfo(&request.hostinfo) != TBS_ST_OK) return;
  const Stored<char> registry_host(request.hostinfo.registry_host);
  Reply<kesp_clnt_list_register_reply_t> reply(xdr_kesp_clnt_list_register_reply_t);
  broker.call(KESP_PROC_CLNT_LIST_REGISTER, "kesp_clnt_list_register", request, reply);
}
