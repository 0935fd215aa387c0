#include <rpc/rpc.h>

#include <cstdint>
#include <utility>

#include "credutl_client.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "sched_c_clnt.h"
#include "sched_xdr.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr Module kSchedClnt{kSchedSubsystem, "lib/kesp/client/sched_c_clnt"};

kesp_status_t connect_handle(const char *host, sched_h_t &handle) {
  if (host != nullptr) {
    handle.hostname = stg_strdup(host);
    if (handle.hostname == nullptr) return kSchedClnt.no_storage();
  }
  // The connection is shared and anonymous: the caller's credentials travel inside each request.
  if (const kesp_status_t status = credutl_mk_client_norvane(&handle.auth, &handle.credential_client)) return status;
  if (const kesp_status_t status =
          kesp_get_handle_prim_proto(host, KESP_PROTO_TCP, KESP_CRED_ANONYMOUS, 0, &handle.kesp_handle))
    return status;

  uint32_t version = 0;
  if (const kesp_status_t status = sched_contact(&handle, SCHED_CONTACT_VERSION, &version, nullptr))
    return report_failed("sched_contact", status);
  return version == SCHED_CONTACT_VERSION ? TBS_ST_OK : TBS_ST_MISMATCH;
}

}  // namespace

kesp_status_t sched_get_handle(const char *host, sched_h_t **handle) {
  if (handle == nullptr) return TBS_ST_INVALID;
  sched_h_t *made = make_stored<sched_h_t>().release();
  if (made == nullptr) return kSchedClnt.no_storage();
  const ScopeExit release_on_failure([&made] { sched_free_handle(&made); });
  const kesp_status_t status = connect_handle(host, *made);
  if (status == TBS_ST_OK) *handle = std::exchange(made, nullptr);
  return status;
}

void sched_free_handle(sched_h_t **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  const Stored<sched_h_t> owned(std::exchange(*handle, nullptr));
  stg_free(owned->hostname);
  credutl_free_client(&owned->credential_client);
  kesp_free_handle(owned->kesp_handle);
}

const char *sched_get_hostname(const sched_h_t *handle) { return handle != nullptr ? handle->hostname : nullptr; }

CLIENT *sched_get_rpc_clnt(const sched_h_t *handle) {
  return handle != nullptr && handle->kesp_handle != nullptr ? kesp_get_rpc_clnt(handle->kesp_handle) : nullptr;
}
