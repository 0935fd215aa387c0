/*
 * Reads and changes the part that this host plays among the registry servers, kept as a word in a
 * configuration file. rgy_change_server_type chooses the way: a standby becomes master by a
 * request to the server followed by a new first line in the hosts file, and a master steps down by
 * getting back the hosts file kept from before its promotion. Other changes only rewrite the word.
 * Both ways of changing the hosts file hold rgy_rewrite_mutex.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "fileutl.h"
#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/registry_prop_local/files.h"
#include "lib/kesp/messages/registry_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_prop_local.h"
#include "registry_xdr.h"
#include "strutl.h"
#include "sysutl.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "tls_impl.h"

using namespace dorvik;

// Searched by name when the word is read and by number when it is written. rgy_change_server_type
// also indexes it with RGY_SVR_MASTER, so that row must stand at its number.
constinit const rgy_svrtype_t rgy_svrtype_table[RGY_SVR_TYPE_COUNT] = {
    {"not a server", RGY_SVR_NONE}, {"master", RGY_SVR_MASTER},   {"slave", RGY_SVR_SLAVE},
    {"backup", RGY_SVR_BACKUP},     {"standby", RGY_SVR_STANDBY},
};

namespace {

constexpr char kTypeFile[] = "rgy_svr.conf";

using TypeWord = char[RGY_MAX_TYPE_NAME + 1];

// Leaves an empty word when the file is missing or has none. The format reads up to 31 characters
// and adds a terminator, so TypeWord must have room for at least 32.
void read_type_word(TypeWord &word) {
  char path[TBS_PATH_SIZE];
  tbs_product_host_config_dir(path, kTypeFile);
  word[0] = '\0';
  const File file(fileutl_fopen_regular(path, "r+"));
  if (!file) {
    // A missing file is an ordinary state and is not reported.
    if (tbs_errno2status(errno) != TBS_ST_NO_FILE) report_error(RegistryMsg::kCannotLoadConfig, path);
  } else if (std::fscanf(file.get(), "%31s", word) != 1) {
    report_error(RegistryMsg::kBadConfig, path);
  }
}

// A write that fails leaves the old type, not a part of the new name that would read as no server.
kesp_status_t rgy_write_conf(const char *path, const char *text) {
  if (strutl_rewrite(text, path, nullptr) == TBS_ST_OK) return TBS_ST_OK;
  // Read before the report, which could change errno.
  const kesp_status_t status = tbs_errno2status(errno);
  report_error(RegistryMsg::kBadConfig, path);
  return status;
}

kesp_status_t cannot_demote(const char *host) {
  report_error(RegistryMsg::kCannotDemote, host);
  report_error(RegistryMsg::kUnrecoverable);
  return TBS_ST_FAILED;
}

kesp_status_t rgy_demote_master_svr(const char *host, int32_t type) {
  // A promotion leaves the previous hosts file behind: that is the proof of it, and the way back.
  const char *hosts_file = registry_configuration_pathname();
  char before_promotion[TBS_PATH_SIZE];
  if (generate_backup_pathname(hosts_file, before_promotion) != TBS_ST_OK) return TBS_ST_FAILED;
  struct stat kept = {};
  // lstat does not follow a symbolic link, so the test for a regular file below refuses one.
  if (lstat(before_promotion, &kept) != 0) {
    report_error(RegistryMsg::kCannotDemote, host);
    report_error(RegistryMsg::kNotPromoted);
    return TBS_ST_NO_FILE;
  }
  // Only a regular file is ever kept there, and nothing else may take the hosts file's place.
  if (!S_ISREG(kept.st_mode)) return cannot_demote(host);

  // A server that is down must be demoted too.
  rgy_svr_conf_change(host, RGY_CONF_DEMOTE);
  // Taken only after the request, so the lock is not held while the server answers.
  const Lock lock(rgy_rewrite_mutex);
  // The order matters: if the type cannot be written, the kept file stays where it is. If the
  // rename fails, the new type is already in place, and cannot_demote reports the state as
  // unrecoverable.
  if (rgy_set_svr_type(type) == TBS_ST_OK && fileutl_rename(before_promotion, hosts_file) == TBS_ST_OK)
    return TBS_ST_OK;
  return cannot_demote(host);
}

kesp_status_t replace_hosts_line(int32_t operation, const char *host) {
  // Held from the reading to the writing, so that two changes at once do not lose one of them.
  const Lock lock(rgy_rewrite_mutex);
  if (operation != RGY_CONF_SET_MASTER && operation != RGY_CONF_SET_BACKUPS) return TBS_ST_FAILED;
  // A file that cannot be read starts from empty lines. A word that is too long stays so, and is refused unless it is
  // the one being replaced: it must not take the other with it.
  const Stored<char> contents = read_file(registry_configuration_pathname());
  std::string_view rest = or_empty(contents.get());
  char lines[2][RGY_HOSTNAME_SIZE + 1];
  for (auto &line : lines) copy_text(line, next_token(rest));
  copy_text(lines[operation == RGY_CONF_SET_MASTER ? 0 : 1], host);
  return registry_prop_set_hostnames_local(0, 0, lines[0], lines[1]);
}

}  // namespace

char *rgy_get_svr_type_str() {
  // Filled with zeros, because the whole array is copied below and not just the text.
  TypeWord word = "";
  read_type_word(word);
  // The caller owns the copy and releases it with free(). It is null when there is no storage.
  void *copy = std::malloc(sizeof word);
  return copy != nullptr ? static_cast<char *>(std::memcpy(copy, word, sizeof word)) : nullptr;
}

int32_t rgy_get_svr_type() {
  TypeWord word;
  read_type_word(word);
  // The reader stops at a space, so "not a server" comes back as "not". That matches no row and
  // gives RGY_SVR_NONE, the number of that very type; an empty or unknown word does the same.
  const auto *row = std::ranges::find(rgy_svrtype_table, std::string_view(word), &rgy_svrtype_t::name);
  return row != std::end(rgy_svrtype_table) ? row->number : RGY_SVR_NONE;
}

kesp_status_t rgy_set_svr_type(int32_t type) {
  // An unknown number is refused before the file is touched.
  const auto *row = std::ranges::find(rgy_svrtype_table, type, &rgy_svrtype_t::number);
  if (row == std::end(rgy_svrtype_table)) return TBS_ST_NOT_FOUND;
  char path[TBS_PATH_SIZE];
  tbs_product_host_config_dir(path, kTypeFile);
  if (const kesp_status_t status = rgy_write_conf(path, row->name)) {
    report_error(RegistryMsg::kBadConfig, path);
    return status;
  }
  report(IMSG_INFO, RegistryMsg::kServerType, row->name);
  return TBS_ST_OK;
}

kesp_status_t rgy_svr_conf_change(const char *host, int32_t operation) {
  const BrokerRef broker(host);
  return broker ? kesp_rgy_svr_conf_change(broker.get(), RGY_WORD, operation, "") : TBS_ST_NOT_FOUND;
}

kesp_status_t rgy_clnt_conf_change(int32_t operation, const char *host) {
  // A null host becomes an empty text, which empties the chosen line.
  const kesp_status_t status = replace_hosts_line(operation, or_empty(host));
  if (status != TBS_ST_OK) report_error(RegistryMsg::kBadConfigRequest, host);
  return status;
}

kesp_status_t rgy_promote_standby_svr(const char *host) {
  // The server is asked first: if it refuses, the hosts file still names the old master.
  if (const kesp_status_t status = rgy_svr_conf_change(host, RGY_CONF_PROMOTE)) {
    report_error(RegistryMsg::kCannotStart, host, tbs_strerror(status));
    return status;
  }
  // The request went to this host, whose name the file needs.
  return rgy_clnt_conf_change(RGY_CONF_SET_MASTER, is_empty(host) ? sysutl_myhostname() : host);
}

kesp_status_t rgy_change_server_type(int32_t type) {
  const char *host = sysutl_myhostname();
  const int32_t current = rgy_get_svr_type();
  // Asking for the present type succeeds without a request or a write.
  if (type == current) return TBS_ST_OK;

  switch (type) {
    case RGY_SVR_MASTER:
      // Only a standby can become master; a slave or backup has to be made a standby first.
      if (current != RGY_SVR_STANDBY) {
        report_error(RegistryMsg::kNotStandby, host);
        return TBS_ST_FAILED;
      }
      if (const kesp_status_t status = rgy_promote_standby_svr(host)) return status;
      report(IMSG_INFO, RegistryMsg::kServerType, rgy_svrtype_table[RGY_SVR_MASTER].name);
      return TBS_ST_OK;
    case RGY_SVR_SLAVE:
    case RGY_SVR_BACKUP:
    case RGY_SVR_STANDBY:
      // A master may not simply change its word, as its hosts file has to go back as well.
      if (current != RGY_SVR_MASTER) return rgy_set_svr_type(type);
      if (rgy_demote_master_svr(host, type) == TBS_ST_OK) return TBS_ST_OK;
      report_error(RegistryMsg::kCannotDemote, host);
      return TBS_ST_FAILED;
    // RGY_SVR_NONE ends here too, unless it is already the present type: a server cannot be turned
    // into none this way.
    default:
      report_error(RegistryMsg::kUnknownServerType);
      return TBS_ST_FAILED;
  }
}
