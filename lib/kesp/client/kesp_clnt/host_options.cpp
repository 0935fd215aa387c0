/*
 * Turns the extra text of a host record into options. The text is split into words; those starting
 * with a dash must name an entry of hostinfo_flags, whose member pointer says which field becomes
 * 1, and the others are joined into rest. The string in rest belongs to the caller, who frees it
 * with kesp_hostinfo_free_opts().
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "clnt_list.h"
#include "clp.h"
#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

struct HostinfoFlag {
  std::string_view name;
  int32_t kesp_hostinfo_opts_t::*field;
};

constexpr HostinfoFlag hostinfo_flags[] = {{CLNT_LIST_NO_SERVERS, &kesp_hostinfo_opts_t::no_servers}};

kesp_status_t take_words(std::span<char *> words, kesp_hostinfo_opts_t &options) {
  std::string rest;
  for (const char *word : words) {
    if (word[0] != '-') {
      // Flags may stand between other words: "a", a known flag and "b" give "a b".
      rest.append(rest.empty() ? "" : " ").append(word);
      continue;
    }
    const auto *flag = std::ranges::find(hostinfo_flags, word, &HostinfoFlag::name);
    if (flag == std::end(hostinfo_flags)) {
      report_shared(kKespSubsystem, TBS_CMSG_UNHANDLED_OPTION);
      report(IMSG_REFUSAL, KespMsg::kUnhandledHostOption, word);
      // Flags already seen stay set, but rest is still null, so there is nothing to free.
      return TBS_ST_FAILED;
    }
    options.*flag->field = 1;
  }
  if (rest.empty()) return TBS_ST_OK;
  options.rest = stg_strdup(rest.c_str());
  return options.rest != nullptr ? TBS_ST_OK : TBS_ST_NO_STORAGE;
}

}  // namespace

kesp_status_t kesp_hostinfo_parse_opts(const clnt_hostinfo_t *info, kesp_hostinfo_opts_t *options) {
  if (info == nullptr || options == nullptr) return TBS_ST_INVALID;
  *options = {};
  uint32_t count = 0;
  char **words = nullptr;
  if (const kesp_status_t status = clp_parse_string(or_empty(info->extra), &count, &words)) {
    return status == TBS_ST_NO_STORAGE ? status : TBS_ST_FAILED;
  }
  // Both the words and the array that holds them are ours to free, on failure as well.
  const ScopeExit release([count, words] {
    std::for_each_n(words, count, stg_free);
    stg_free(words);
  });
  // Building the joined string can throw when memory runs out; this turns the exception into a
  // status.
  return catch_no_storage([&] { return take_words({words, count}, *options); });
}

void kesp_hostinfo_free_opts(kesp_hostinfo_opts_t *options) {
  // Clearing the pointer makes a second call harmless.
  if (options != nullptr) stg_free(std::exchange(options->rest, nullptr));
}
