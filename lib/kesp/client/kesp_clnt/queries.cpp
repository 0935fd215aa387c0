/*
 * Small client calls that mostly put one question to a broker and hand back its answer. Those that
 * open a broker themselves take kesp_call_lock, check that the reference is good, send, and turn a
 * transport failure into a status before they look at the reply. Results reach the caller only
 * when the reply's own status is good. Scheduling information goes out through the caller's handle
 * instead, and the last function configures the credential library from a knob.
 */
#include <rpc/rpc.h>
#include <unistd.h>

#include <cstdint>

#include "clnt_timezone.h"
#include "credutl.h"
#include "credutl_client.h"
#include "fileutl.h"
#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

using namespace dorvik;

// The handle is not checked here but passed on to tell_broker(). The request carries the process
// id of the caller.
kesp_status_t kesp_sched_info(kesp_handle_t *handle, const tbs_uuid_t *uuid, const kesp_sched_params_t *params) {
  if (uuid == nullptr || params == nullptr) return TBS_ST_INVALID;
  const kesp_sched_info_req_t request{.pid = getpid(), .uuid = *uuid, .params = *params};
  return tell_broker(handle, KESP_PROC_SCHED_INFO, "kesp_sched_info", request);
}

kesp_status_t kesp_get_local_path(const char *host, const char *path, uint32_t param,
                                  char local_path[KESP_LOCAL_PATH_SIZE]) {
  if (path == nullptr || local_path == nullptr) return TBS_ST_INVALID;
  char path_host[64];
  // Without a host, the one named by the path is asked. path_host is filled under the same
  // condition that selects it below, so it is never read unset.
  if (is_empty(host) && fileutl_path_host(path, path_host, sizeof path_host) != TBS_ST_OK) return TBS_ST_FAILED;

  const Lock lock(kesp_call_lock);
  const BrokerRef broker(is_empty(host) ? path_host : host);
  if (!broker) return broker.status();
  kesp_get_local_path_req_t request{.path = for_encoding(path), .param = param};
  Reply<kesp_get_local_path_reply_t> reply;
  if (const clnt_stat failure = broker.send(KESP_PROC_GET_LOCAL_PATH, request, reply)) {
    // Called for every failure, before the status is chosen. A broker that does not know the
    // procedure then yields TBS_ST_MISMATCH, which lets callers tell it from a failed call.
    const kesp_status_t status = broker.call_failed("kesp_get_local_path");
    return failure == RPC_PROCUNAVAIL ? TBS_ST_MISMATCH : status;
  }
  // On any other status local_path keeps its old content.
  if (reply.status() == TBS_ST_OK) copy_text(local_path, KESP_LOCAL_PATH_SIZE, or_empty(reply->path));
  return reply.status();
}

// The caller provides the record that *info points to; it is filled in, not allocated, and left
// alone on failure.
kesp_status_t kesp_tzinfo(int32_t year, const char *host, clnt_tz_info_t *const *info) {
  if (info == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(host, kShortTimeoutSeconds, true);
  if (!broker) return broker.status();
  kesp_tz_info_req_t request{.year = year};
  Reply<kesp_tz_info_reply_t> reply;
  if (const clnt_stat failure = broker.send(KESP_PROC_TZINFO, request, reply, {kShortTimeoutSeconds, 0}))
    return quiet_call_status(failure);
  if (reply.status() == TBS_ST_OK) clnt_tz_copy(&reply->info, *info);
  return reply.status();
}

kesp_status_t kesp_toggle_server_restart(int32_t value, const char *server) {
  if (server == nullptr) return TBS_ST_INVALID;
  // Checked first, so an unprivileged caller never reaches the broker.
  if (!credutl_is_privileged()) {
    report_error(KespMsg::kNotPrivileged);
    return TBS_ST_FAILED;
  }
  const Lock lock(kesp_call_lock);
  const BrokerRef broker("");
  if (!broker) return broker.status();
  kesp_toggle_server_restart_req_t request{.value = value, .server = for_encoding(server)};
  Reply<kesp_toggle_server_restart_reply_t> reply;
  if (const clnt_stat failure = broker.send(KESP_PROC_TOGGLE_SERVER_RESTART, request, reply))
    return quiet_call_status(failure);
  // There are two results: the status of the reply, and the outcome of the operation, which counts
  // only if the first is good.
  return reply.status() == TBS_ST_OK ? static_cast<kesp_status_t>(reply->result) : reply.status();
}

kesp_status_t kesp_enable_server_group_substitution(int quiet, int *enabled) {
  // Set first, so that every early return leaves a defined value.
  deliver(enabled, 0);
  int32_t lifetime = 0;
  if (const kesp_status_t status = kesp_knob_get_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, nullptr, &lifetime)) {
    return report_failed("kesp_knob_get_integer(server_group_cache_lifetime)", status);
  }
  // A lifetime of zero or less means that the feature is switched off, which is not an error.
  if (lifetime <= 0) return TBS_ST_OK;
  if (credutl_set_server_group_lifetime(lifetime) != TBS_ST_OK) {
    report_error(KespMsg::kSubstitutionUnsupported);
    // Lack of support is reported but still succeeds, so callers must look at enabled rather than
    // at the status.
    return TBS_ST_OK;
  }
  // quiet silences this notice only, not the error reports above.
  if (!quiet) report(IMSG_INFO, KespMsg::kSubstitutionEnabled, lifetime);
  deliver(enabled, 1);
  return TBS_ST_OK;
}
