#include "tbs_acl.h"

#include <rpc/rpc.h>

#include <cstdint>
#include <cstdio>

#include "credutl.h"
#include "platform/common/xdr_heap.h"
#include "xdr_ez.h"

using namespace dorvik;

namespace {

bool_t code_entry(XDR *xdrs, void *item) {
  auto *entry = static_cast<tbs_acl_entry_t *>(item);
  return xdr_u_int(xdrs, &entry->kind) && xdr_credutl_sid_t(xdrs, &entry->sid) &&
         xdr_tbs_acl_permission_set_t(xdrs, &entry->permissions);
}

bool_t code_list(XDR *xdrs, void *item) {
  auto *acl = static_cast<tbs_acl_t *>(item);
  return xdr_u_int(xdrs, &acl->count) &&
         xdr_ez_array(xdrs, reinterpret_cast<void **>(&acl->entries), acl->count, sizeof(tbs_acl_entry_t), code_entry);
}

}  // namespace

void credutl_init_credentials(int32_t kind, credutl_credentials_t *credentials) { *credentials = {.kind = kind}; }

char *credutl_credentials_to_str(const credutl_credentials_t *credentials, char text[CREDUTL_CREDENTIALS_STR_SIZE]) {
  int length = std::snprintf(text, CREDUTL_CREDENTIALS_STR_SIZE, "%d:", credentials->kind);
  for (uint32_t i = 0; i < credentials->length && length + 2 < CREDUTL_CREDENTIALS_STR_SIZE; ++i) {
    length += std::snprintf(text + length, 3, "%02x", static_cast<unsigned char>(credentials->bytes[i]));
  }
  return text;
}

bool_t xdr_credutl_sid_t(XDR *xdrs, credutl_sid_t *sid) { return xdr_u_int(xdrs, sid); }

bool_t xdr_credutl_credentials_t(XDR *xdrs, credutl_credentials_t *credentials) {
  if (xdrs->x_op == XDR_FREE) return code_heap_string(xdrs, credentials->bytes, XDR_NO_LIMIT);
  if (!xdr_int(xdrs, &credentials->kind) || !xdr_u_int(xdrs, &credentials->length)) return FALSE;
  if (credentials->length == 0) return TRUE;
  if (xdrs->x_op == XDR_ENCODE)
    return credentials->bytes != nullptr && xdr_opaque(xdrs, credentials->bytes, credentials->length);
  credentials->bytes = decode_heap_bytes(xdrs, credentials->length);
  return credentials->bytes != nullptr;
}

bool_t xdr_tbs_acl_permission_set_t(XDR *xdrs, tbs_acl_permission_set_t *permissions) {
  return xdr_u_int(xdrs, permissions);
}

bool_t xdr_tbs_acl_h_t(XDR *xdrs, tbs_acl_h_t *acl) {
  return xdr_ez_pointer(xdrs, reinterpret_cast<void **>(acl), sizeof(tbs_acl_t), code_list);
}

bool_t xdr_tbs_acl_generic_map_t(XDR *xdrs, tbs_acl_generic_map_t *map) {
  return xdr_u_int(xdrs, &map->read) && xdr_u_int(xdrs, &map->write) && xdr_u_int(xdrs, &map->execute) &&
         xdr_u_int(xdrs, &map->all);
}

bool_t xdr_tbs_notify_delivery_mask_t(XDR *xdrs, tbs_notify_delivery_mask_t *mask) { return xdr_u_int(xdrs, mask); }
