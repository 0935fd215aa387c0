#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "clnt_list.h"
#include "date.h"
#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/messages/clnt_list_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

// Writes a text that came from another host, so that it cannot end the line or the field it stands in.
void write_foreign(FILE *stream, std::string_view text, std::string_view forbidden) {
  for (const char c : text) std::fputc(forbidden.find(c) == std::string_view::npos ? c : '_', stream);
}

void write_field(FILE *stream, const char *key, const char *value) {
  if (value == nullptr) return;
  std::fprintf(stream, "%s=", key);
  write_foreign(stream, value, "\n\r;");
  std::fputc(';', stream);
}

void write_time(FILE *stream, const char *key, time_t time) {
  if (time != 0) write_field(stream, key, date_fmt_token_date_time(time));
}

void write_address(FILE *stream, const ks_sockaddr_storage_t &client) {
  ks_sockaddr_storage_t address = client;
  if (sysutl_is_addr_v4mapped(&client.sa)) {
    sysutl_sockaddr_any_init(AF_INET, &address);
    sysutl_get_v4mapped_addr(&client.sa, &address.in4.sin_addr);
  }
  char text[256];
  if (sysutl_host_numeric(&address.sa, sizeof text, text) != 0) {
    report_error(TBS_CMSG_FAILED, "sysutl_host_numeric", "Unable to resolve numeric hostname and port");
    text[0] = '\0';
  }
  write_field(stream, "-address", text);
}

}  // namespace

int clnt_list_write_header(FILE *stream) {
  return stream != nullptr ? std::fprintf(stream, "%s=%s;\n", "-dbversion", "1.0") : -1;
}

void clnt_list_write_entry(FILE *stream, const clnt_entry_t *entry) {
  if (stream == nullptr || entry == nullptr) return;
  const clnt_hostinfo_t &info = entry->hostinfo;
  write_address(stream, entry->address);
  write_field(stream, "-hostname", info.hostname);
  write_field(stream, "-product", info.product);
  write_field(stream, "-version", info.version);
  write_field(stream, "-osname", info.osname);
  write_field(stream, "-osversion", info.osversion);
  write_field(stream, "-machine", info.machine);
  write_field(stream, "-registry_host", info.registry_host);
  write_field(stream, "-region", info.region);
  write_field(stream, "-aux_text", info.aux_text);
  write_time(stream, "-aux_time", entry->aux_time);
  write_time(stream, "-registry", entry->registry_time);
  // From an "=" on, the option words would read as keyed fields.
  const std::string_view extra = or_empty(info.extra);
  const std::string_view before_key = extra.substr(0, extra.find('='));
  write_foreign(stream, before_key, "\n\r");
  write_foreign(stream, extra.substr(before_key.size()), "\n\r;");
  std::fputc('\n', stream);
}

kesp_status_t clnt_list_write_file(const char *path, uint32_t count, const clnt_entry_t *entries) {
  if (tracing(kClntListSubsystem, 3)) report(IMSG_TRACE, ClntListMsg::kEntering, "clnt_list_write_file");
  if (count == 0 || entries == nullptr || path == nullptr) return TBS_ST_INVALID;

  File file(std::fopen(path, "we"));
  if (!file) return report_file_error(TBS_CMSG_CANNOT_OPEN, path);
  clnt_list_write_header(file.get());
  for (uint32_t i = 0; i < count && !std::ferror(file.get()); ++i) clnt_list_write_entry(file.get(), &entries[i]);
  if (std::ferror(file.get()) || sysutl_fsync_fptr(file.get()) != 0)
    return report_file_error(ClntListMsg::kCannotFlush, path);
  if (std::fclose(file.release()) != 0) return report_file_error(ClntListMsg::kCannotClose, path);

  if (tracing(kClntListSubsystem, 4)) report(IMSG_TRACE, ClntListMsg::kWroteLines, count, path);
  return TBS_ST_OK;
}
