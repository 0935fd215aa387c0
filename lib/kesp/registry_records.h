// The routines of the registry's records, by type.
#pragma once
// A file that codes these records uses the routines below through templates, where nothing names them.
// IWYU pragma: always_keep

#include <cstring>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "registry_xdr.h"

namespace dorvik {

DORVIK_WIRE(rgy_id_t);
DORVIK_WIRE(rgy_svr_entry_t);
DORVIK_WIRE(rgy_db_info_t);
DORVIK_WIRE(kesp_registry_get_req_t);
DORVIK_WIRE(kesp_registry_findbystring_req_t);
DORVIK_WIRE(kesp_registry_findbyuuid_req_t);
DORVIK_WIRE(kesp_registry_findbyattr_req_t);
DORVIK_WIRE(kesp_registry_get_pattern_req_t);
DORVIK_WIRE(kesp_registry_get_reply_t);
DORVIK_WIRE(kesp_registry_get_id_req_t);
DORVIK_WIRE(kesp_registry_get_id_reply_t);
DORVIK_WIRE(kesp_registry_add_req_t);
DORVIK_WIRE(kesp_registry_remove_req_t);
DORVIK_WIRE(kesp_registry_get_dtm_reply_t);
DORVIK_WIRE(kesp_registry_get_db_req_t);
DORVIK_WIRE(kesp_registry_get_db_reply_t);
DORVIK_WIRE(kesp_registry_clnt_conf_req_t);
DORVIK_WIRE(kesp_registry_svr_conf_req_t);
DORVIK_WIRE(kesp_registry_get_backup_req_t);
DORVIK_WIRE(kesp_registry_get_backup_reply_t);
DORVIK_WIRE(kesp_registry_set_backup_req_t);

inline bool same_id(const rgy_id_t &a, const rgy_id_t &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace dorvik
