#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/bindings.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/messages/registry_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

bool prompt_for_password(char *password) {
  constexpr RegistryMsg kPrompt = RegistryMsg::kPasswordPrompt;
  char prompt[1024] = "";
  imsg_sprintf(prompt, table_of(kPrompt), static_cast<int>(kPrompt));
  char *answer = nullptr;
  if (imsg_prompt_password(prompt, &answer) != IMSG_PROMPT_ANSWERED || answer == nullptr) return false;

  const Stored<char> owned(answer);
  const size_t length = std::strlen(answer);
  const bool fits = length < RGY_PASSWORD_SIZE;
  if (fits) copy_text(password, RGY_PASSWORD_SIZE, answer);
  explicit_bzero(answer, length);
  return fits;
}

}  // namespace

kesp_status_t rgy_chk_access(rgy_db_num_t db, const char *host, const char *password) {
  if (password == nullptr) return TBS_ST_INVALID;
  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle_or_default(host, KESP_CRED_CALLER, db)) return status;
  const kesp_status_t status =
      kesp_rgy_chk_access(binding.rgy_kesp_handle(), db, RGY_WORD, static_cast<int32_t>(geteuid()), password);
  const bool is_answer = status == TBS_ST_OK || status == TBS_ST_NOT_FOUND || status == TBS_ST_NO_ACCESS;
  return is_answer ? status : report_trouble(binding.host(), status);
}

kesp_status_t rgy_chk_tag_priv(const char *host, char password[RGY_PASSWORD_SIZE]) {
  if (password == nullptr) return TBS_ST_INVALID;
  if (is_empty(password) && !prompt_for_password(password)) return TBS_ST_FAILED;
  const kesp_status_t status = rgy_chk_access(RGY_DB_KELB_TAG, host, password);
  if (status == TBS_ST_OK) return status;
  report_error(RegistryMsg::kPrivilegedAccess);
  report(IMSG_REFUSAL, RegistryMsg::kWasDenied);
  if (status == TBS_ST_NOT_FOUND) report(IMSG_REFUSAL, RegistryMsg::kNoPassword);
  return status;
}
