#include "credutl_client.h"

#include <grp.h>
#include <rpc/rpc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <iterator>

#include "credutl.h"
#include "platform/common/scope.h"
#include "platform/common/xdr_heap.h"
#include "platform/process_groups.h"
#include "tbs_status.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

struct RememberedGroups {
  time_t expires;
  credutl_identity_t identity;
};

// Guards the two below. Users whose ids share a slot take turns in it.
constinit vnthread_mutex_t groups_lock = VNTHREAD_MUTEX_INITIALIZER;
constinit int32_t group_lifetime = 0;
constinit RememberedGroups remembered[31] = {};

bool code_identity(xdr_op direction, credutl_auth_norvane_t &auth, credutl_identity_t &identity) {
  XDR xdrs{};
  xdrmem_create(&xdrs, auth.bytes, direction == XDR_ENCODE ? sizeof auth.bytes : auth.length, direction);
  bool coded = xdr_u_int(&xdrs, &identity.ids.user) && xdr_u_int(&xdrs, &identity.ids.group) &&
               xdr_u_int(&xdrs, &identity.group_count) && identity.group_count <= CREDUTL_MAX_GROUPS;
  for (uint32_t i = 0; coded && i < identity.group_count; ++i) coded = xdr_u_int(&xdrs, &identity.groups[i]);
  if (direction == XDR_ENCODE) auth.length = xdr_getpos(&xdrs);
  return coded;
}

tbs_status_t look_up_groups(credutl_identity_t &identity) {
  credutl_string_credentials_t names{};
  if (const tbs_status_t status = credutl_sid_credentials_to_string_credentials(&identity.ids, &names)) return status;
  // When there are more, it stores the first ones and tells how many there are.
  int count = CREDUTL_MAX_GROUPS;
  getgrouplist(names.user, identity.ids.group, identity.groups, &count);
  identity.group_count = static_cast<uint32_t>(std::min(count, CREDUTL_MAX_GROUPS));
  return TBS_ST_OK;
}

tbs_status_t substitute_groups(credutl_identity_t &identity) {
  const Lock lock(groups_lock);
  if (group_lifetime == 0) return TBS_ST_OK;
  RememberedGroups &slot = remembered[identity.ids.user % std::size(remembered)];
  const time_t now = time(nullptr);
  if (now >= slot.expires || slot.identity.ids.user != identity.ids.user ||
      slot.identity.ids.group != identity.ids.group) {
    if (const tbs_status_t status = look_up_groups(identity)) return status;
    slot = {now + group_lifetime, identity};
  }
  identity = slot.identity;
  return TBS_ST_OK;
}

}  // namespace

bool_t xdr_credutl_auth_norvane_t(XDR *xdrs, credutl_auth_norvane_t *auth) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  return xdr_u_int(xdrs, &auth->length) && auth->length <= sizeof auth->bytes &&
         code_opaque(xdrs, auth->bytes, auth->length);
}

tbs_status_t credutl_mk_client_norvane(credutl_auth_norvane_t *auth, credutl_client_t *client) {
  credutl_identity_t identity{};
  credutl_get_sid_credentials(&identity.ids);
  const int count = first_process_groups(identity.groups);
  if (count < 0) return tbs_errno2status(errno);
  identity.group_count = static_cast<uint32_t>(count);
  if (!code_identity(XDR_ENCODE, *auth, identity)) return TBS_ST_FAILED;
  *client = {1, auth};
  return TBS_ST_OK;
}

void credutl_free_client(credutl_client_t *client) {
  if (client->valid) *client->auth = {};
  *client = {};
}

tbs_status_t credutl_client_identity(const credutl_client_t *client, credutl_identity_t *identity) {
  *identity = {};
  if (!client->valid || client->auth->length > sizeof client->auth->bytes ||
      !code_identity(XDR_DECODE, *client->auth, *identity)) {
    return TBS_ST_NO_ACCESS;
  }
  return substitute_groups(*identity);
}

tbs_status_t credutl_set_server_group_lifetime(int32_t seconds) {
  if (seconds <= 0) return TBS_ST_INVALID;
  const Lock lock(groups_lock);
  group_lifetime = seconds;
  return TBS_ST_OK;
}
