#include "credutl.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// `look_up` is getpwuid_r or getgrgid_r.
template <class Account, class LookUp>
tbs_status_t account_name(LookUp look_up, char *Account::*name_field, credutl_sid_t id,
                          char (&name)[CREDUTL_NAME_SIZE]) {
  return catch_no_storage([&] {
    std::vector<char> scratch(1024);
    Account account{};
    Account *found = nullptr;
    int error = 0;
    while ((error = look_up(id, &account, scratch.data(), scratch.size(), &found)) == ERANGE)
      scratch.resize(scratch.size() * 2);
    if (error != 0 && error != ENOENT) return tbs_errno2status(error);
    return copy_text(name, found != nullptr ? found->*name_field : std::to_string(id)) ? TBS_ST_OK : TBS_ST_TOO_LONG;
  });
}

}  // namespace

void credutl_get_sid_credentials(credutl_sid_credentials_t *credentials) { *credentials = {geteuid(), getegid()}; }

tbs_status_t credutl_sid_credentials_to_string_credentials(const credutl_sid_credentials_t *credentials,
                                                           credutl_string_credentials_t *names) {
  if (const tbs_status_t status = account_name(getpwuid_r, &passwd::pw_name, credentials->user, names->user))
    return status;
  return account_name(getgrgid_r, &group::gr_name, credentials->group, names->group);
}

tbs_status_t credutl_crack_fq_name(const char *full_name, char *domain, size_t domain_size, char *name,
                                   size_t name_size) {
  const std::string_view whole = full_name;
  const size_t separator = whole.find('\\');
  const bool qualified = separator != std::string_view::npos;
  const bool domain_fits =
      copy_text(domain, domain_size, qualified ? whole.substr(0, separator) : CREDUTL_UNKNOWN_DOMAIN);
  const bool name_fits = copy_text(name, name_size, qualified ? whole.substr(separator + 1) : whole);
  return domain_fits && name_fits ? TBS_ST_OK : TBS_ST_TOO_LONG;
}

int credutl_is_privileged() { return geteuid() == 0; }

int ks_web_gui() { return !is_empty(secure_getenv("NORVANE_WEB_GUI")); }
