#include <unistd.h>

#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/wire.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

using namespace dorvik;

kesp_status_t kesp_register_server(kesp_handle_t *handle, const kesp_rpc_trait_t *trait, const tbs_uuid_t *uuid,
                                   const char *path, const kesp_sock_desc_t *sockets, uint32_t count) {
  if (trait == nullptr || uuid == nullptr) return TBS_ST_INVALID;
  kesp_register_server_req_t request{.trait = *trait, .uuid = *uuid, .path = for_encoding(path), .pid = getpid()};
  if (const kesp_status_t status = kesp_port_list_from_socket_vec(sockets, count, &request.ports)) return status;
  return tell_broker(handle, KESP_PROC_REGISTER_SERVER, "kesp_register_server", request);
}

kesp_status_t kesp_server_idle(kesp_handle_t *handle, int32_t value) {
  return tell_broker(handle, KESP_PROC_SERVER_IDLE, "kesp_server_idle",
                     kesp_server_idle_req_t{.pid = getpid(), .value = value});
}

kesp_status_t kesp_server_busy(kesp_handle_t *handle, const tbs_uuid_t *uuid) {
  if (uuid == nullptr) return TBS_ST_INVALID;
  return tell_broker(handle, KESP_PROC_SERVER_BUSY, "kesp_server_busy",
                     kesp_server_busy_req_t{.pid = getpid(), .uuid = *uuid});
}

kesp_status_t kesp_server_alternate_uuid(kesp_handle_t *handle, const tbs_uuid_t *uuid) {
  if (uuid == nullptr) return TBS_ST_INVALID;
  return tell_broker(handle, KESP_PROC_SERVER_ALTERNATE_UUID, "kesp_server_alternate_uuid",
                     kesp_server_alternate_uuid_req_t{.pid = getpid(), .uuid = *uuid});
}
