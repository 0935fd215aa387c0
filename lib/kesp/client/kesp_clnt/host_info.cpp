/*
 * Fetches the description of a host, from the local client list for this machine and from the
 * host's broker otherwise. Callers receive their own copies of the strings and give them back
 * through kesp_hostinfo_free(). A complete answer from a broker is also kept in the shared handle
 * and serves later queries until that handle is disconnected. The existence check is built on the
 * same query and remembers its outcome for the last host asked about.
 */
#include <rpc/rpc.h>

#include <cstring>

#include "clnt_list.h"
#include "fileutl.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

// The last existence check, guarded by kesp_call_lock.
constinit struct {
  bool remembered = false;
  char host[256] = "";
  kesp_status_t status = TBS_ST_OK;
} last_check;

// False when some string could not be copied; its field is then null.
bool copy_hostinfo(const clnt_hostinfo_t &from, clnt_hostinfo_t &to) {
  bool complete = true;
  for (const auto field : kHostinfoFields) {
    to.*field = from.*field != nullptr ? stg_strdup(from.*field) : nullptr;
    if (from.*field != nullptr && to.*field == nullptr) complete = false;
  }
  return complete;
}

// A record with gaps is not kept: every later query would inherit them.
void remember_hostinfo(kesp_cached_handle_t &shared, const clnt_hostinfo_t &info) {
  Stored<clnt_hostinfo_t> copy = make_stored<clnt_hostinfo_t>();
  if (copy && copy_hostinfo(info, *copy)) {
    shared.hostinfo = copy.release();
  } else {
    // The copy may be null or half filled. This frees the strings it did get, and the holder frees
    // the record itself.
    kesp_hostinfo_free(copy.get());
  }
}

kesp_status_t local_hostinfo(clnt_hostinfo_t &info) {
  clnt_hostinfo_t local{};
  if (const kesp_status_t status = clnt_list_get_local_hostinfo(&local)) return status;
  // Takes over the registry_host string and frees it on return, after the copy below has been
  // made.
  const Stored<char> registry_host(local.registry_host);
  copy_hostinfo(local, info);
  return TBS_ST_OK;
}

}  // namespace

kesp_status_t kesp_hostinfo_timeout(const char *host, int timeout, clnt_hostinfo_t *info) {
  if (info == nullptr) return TBS_ST_INVALID;
  // kesp_exist_check() already holds this lock when it comes through here, so the same thread must
  // be able to take it twice.
  const Lock lock(kesp_call_lock);
  if (fileutl_is_localhost(host)) return local_hostinfo(*info);

  const BrokerRef broker(host, timeout, true);
  if (!broker) return broker.status();
  if (broker.shared().hostinfo != nullptr) {
    copy_hostinfo(*broker.shared().hostinfo, *info);
    return TBS_ST_OK;
  }

  kesp_hostinfo_req_t request{};
  Reply<kesp_hostinfo_reply_t> reply;
  if (const clnt_stat failure = broker.send(KESP_PROC_HOSTINFO, request, reply, {kShortTimeoutSeconds, 0})) {
    return quiet_call_status(failure);
  }
  copy_hostinfo(reply->hostinfo, *info);
  // The caller gets the record whatever the status, but only a successful one is cached.
  if (reply.status() == TBS_ST_OK) remember_hostinfo(broker.shared(), reply->hostinfo);
  return reply.status();
}

kesp_status_t kesp_hostinfo(const char *host, clnt_hostinfo_t *info) {
  return kesp_hostinfo_timeout(host, kShortTimeoutSeconds, info);
}

void kesp_hostinfo_free(clnt_hostinfo_t *info) {
  if (info == nullptr) return;
  for (const auto field : kHostinfoFields) stg_free(info->*field);
}

kesp_status_t kesp_exist_check(const char *host) {
  const Lock lock(kesp_call_lock);
  // A null host counts as the empty name. Failures are remembered too, so asking again about the
  // same host does not try its broker again.
  if (last_check.remembered && std::strcmp(last_check.host, or_empty(host)) == 0) return last_check.status;

  clnt_hostinfo_t info{};
  const ScopeExit release([&info] { kesp_hostinfo_free(&info); });
  // Every kind of failure becomes TBS_ST_FAILED, so the reason is not available to callers.
  last_check.status = kesp_hostinfo(host, &info) == TBS_ST_OK ? TBS_ST_OK : TBS_ST_FAILED;
  last_check.remembered = copy_text(last_check.host, or_empty(host));
  return last_check.status;
}
