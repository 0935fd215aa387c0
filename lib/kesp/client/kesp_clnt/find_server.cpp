/*
 * Asks the broker behind a handle at which addresses the server of an RPC program can be reached.
 * The entry point checks its arguments, takes kesp_call_lock, and picks one of two request forms
 * by what the broker speaks. Both forms join the broker's own address, kept in the shared handle,
 * with the port or ports from the reply. They build the result in a local first, so a failed call
 * leaves the caller's addresses alone, apart from the slot count preset for the older form.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "kesp_conf_common.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

kesp_status_t kesp_find_server_current(const BrokerRef &broker, kesp_find_server_req_t &request,
                                       kesp_server_addr_t &addresses) {
  Reply<kesp_find_server_reply_t> reply;
  if (const kesp_status_t status = broker.call(KESP_PROC_FIND_SERVER, "kesp_find_server", request, reply))
    return status;
  const kesp_server_addr_t found = server_addresses(broker.shared().server_addr, reply->ports);
  if (found.addr_count == 0) return TBS_ST_MISMATCH;
  addresses = found;
  return TBS_ST_OK;
}

kesp_status_t kesp_find_server_v70(const BrokerRef &broker, kesp_find_server_req_t &request,
                                   kesp_server_addr_t &addresses) {
  Reply<kesp_find_server_v70_reply_t> reply;
  if (const kesp_status_t status = broker.call(KESP_PROC_FIND_SERVER_V70, "kesp_find_server_v70", request, reply))
    return status;
  // Only the port of the replied address is used. It arrives in network order, so the bytes 0x04
  // 0xD2 become 1234.
  const uint16_t port = ntohs(reply->addr.sin_port);
  const kesp_server_addr_t found = server_addresses(broker.shared().server_addr, {1, {{AF_INET, port}}});
  // Tested before the port, so a reply that yields no address gives TBS_ST_FAILED even if its port
  // is zero.
  if (found.addr_count == 0) return TBS_ST_FAILED;
  // The reply ended before the address.
  if (port == 0) return TBS_ST_MISMATCH;
  addresses = found;
  return TBS_ST_OK;
}

}  // namespace

kesp_status_t kesp_find_server(kesp_handle_t *handle, const kesp_rpc_trait_t *trait, const tbs_uuid_t *uuid,
                               const char *path, kesp_server_addr_t *addresses) {
  if (handle == nullptr || trait == nullptr || uuid == nullptr || addresses == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  // The older form always has one slot, whatever becomes of it.
  if (broker.speaks_v70()) addresses->addr_count = 1;
  // A generic-service handle may only ask for generic-service programs; others are refused before
  // anything is sent.
  if (broker.shared().generic && !kesp_utl_is_generic_service_prog(trait->prog)) {
    kKespClnt.log_internal_error(__LINE__, KespMsg::kNotGenericService, static_cast<unsigned long>(trait->prog));
    return TBS_ST_FAILED;
  }

  kesp_find_server_req_t request{.trait = *trait, .uuid = *uuid, .path = for_encoding(path)};
  return broker.speaks_v70() ? kesp_find_server_v70(broker, request, *addresses)
                             : kesp_find_server_current(broker, request, *addresses);
}
