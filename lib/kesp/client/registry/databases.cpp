// The server's list of databases, and its backup.
#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/bindings.h"
#include "lib/kesp/client/registry/module.h"
#include "platform/common/scope.h"
#include "registry_clnt.h"
#include "registry_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// `call` is kesp_rgy_get_backup or kesp_rgy_set_backup.
template <class Call, class Backup>
kesp_status_t ask_about_backup(int32_t mode, Call call, Backup backup) {
  if (backup == nullptr) return TBS_ST_INVALID;
  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle_or_default(nullptr, mode, RGY_DB_ALL)) return status;
  const kesp_status_t status = call(binding.rgy_kesp_handle(), RGY_WORD, backup);
  return status == TBS_ST_OK ? status : report_trouble(binding.host(), status);
}

}  // namespace

kesp_status_t rgy_get_db_list(const char *host, int32_t number, rgy_db_info_t dbs[RGY_MAX_DB_INFOS], int32_t *count) {
  if (!all_given(dbs, count)) return TBS_ST_INVALID;
  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle_or_default(host, KESP_CRED_ANONYMOUS, RGY_DB_ALL)) {
    return report_trouble(binding.host(), status);
  }
  return kesp_rgy_get_db_list(binding.rgy_kesp_handle(), RGY_WORD, number, dbs, count);
}

kesp_status_t rgy_get_current_backup(char **backup) {
  return ask_about_backup(KESP_CRED_ANONYMOUS, kesp_rgy_get_backup, backup);
}

kesp_status_t rgy_set_current_backup(const char *backup) {
  return ask_about_backup(KESP_CRED_CALLER, kesp_rgy_set_backup, backup);
}
