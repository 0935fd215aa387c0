#include <cstring>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/bindings.h"
#include "lib/kesp/client/registry/module.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

kesp_status_t fetch_stamp(Binding &binding, rgy_db_num_t db, const char *host, rgy_dtm_t &stamp) {
  kesp_status_t status = binding.rgy_bind_handle_or_default(host, KESP_CRED_ANONYMOUS, db);
  if (status == TBS_ST_OK)
    status = kesp_rgy_get_dtm(binding.rgy_kesp_handle(), db, RGY_WORD, &stamp.id, &stamp.third, &stamp.fourth);
  return status == TBS_ST_OK ? status : report_trouble(binding.host(), status);
}

}  // namespace

kesp_status_t rgy_create_timestamp(rgy_db_num_t db, const char *host, rgy_timestamp_t **timestamp) {
  if (timestamp == nullptr) return TBS_ST_INVALID;
  *timestamp = nullptr;
  Binding binding;
  rgy_dtm_t stamp{};
  if (const kesp_status_t status = fetch_stamp(binding, db, host, stamp)) return status;

  Stored<rgy_timestamp_t> record = make_stored<rgy_timestamp_t>();
  Stored<char> host_copy(stg_strdup(binding.host()));
  if (!record || !host_copy) return TBS_ST_NO_STORAGE;
  *record = {stamp, host_copy.release()};
  *timestamp = record.release();
  return TBS_ST_OK;
}

kesp_status_t rgy_destroy_timestamp(rgy_timestamp_t **timestamp) {
  if (timestamp == nullptr || *timestamp == nullptr) return TBS_ST_INVALID;
  stg_free((*timestamp)->host);
  stg_free(std::exchange(*timestamp, nullptr));
  return TBS_ST_OK;
}

kesp_status_t rgy_check_timestamp(rgy_db_num_t db, const char *host, rgy_timestamp_t *timestamp, int *changed) {
  if (changed == nullptr || timestamp == nullptr || timestamp->host == nullptr) return TBS_ST_INVALID;
  if (host != nullptr && std::strcmp(host, timestamp->host) != 0) return TBS_ST_INVALID;
  Binding binding;
  rgy_dtm_t stamp{};
  if (const kesp_status_t status = fetch_stamp(binding, db, timestamp->host, stamp)) return status;

  *changed = std::memcmp(&stamp, &timestamp->dtm, sizeof stamp) != 0;
  if (*changed) binding.rgy_rpc_flush_cache(db);
  timestamp->dtm = stamp;
  return TBS_ST_OK;
}
