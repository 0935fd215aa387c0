#include "lib/kesp/client/clnt_timezone/cache.h"

#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileutl.h"
#include "imsg.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "lib/kesp/messages/timezone_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/text.h"
#include "tbs_cmsg.h"
#include "tbs_product.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

constinit clnt_tz_cache_t *global_tz_cache = nullptr;

// Each trouble is reported once, and again only after it has gone away.
constinit bool tz_unset_report_armed = true;
constinit bool tz_too_long_report_armed = true;
constinit bool tz_nomem_report_armed = true;

std::string build_absolute_pathname(std::string_view name) {
  // The C library takes such a name as it stands.
  if (name.starts_with('/')) return std::string(name);
  constexpr char kTraditionalDirectory[] = "/usr/share/lib/zoneinfo/";
  static const bool traditional = fileutl_exists(kTraditionalDirectory) != 0;
  if (traditional) return std::string(kTraditionalDirectory).append(name);
  const char *chosen = secure_getenv("TZDIR");
  return std::string(is_empty(chosen) ? "/usr/share/zoneinfo" : chosen).append("/").append(name);
}

void load_cache(std::string_view tz) {
  auto zone = std::make_unique<clnt_tz_cache_t>();
  zone->tz = tz;
  const bool named_file = take_prefix(tz, ":");
  const std::string path = build_absolute_pathname(tz);
  if (named_file || fileutl_exists(path.c_str()) != 0) {
    // A file that this library cannot read is still a zone, which the C library may read: its clocks tell then.
    std::optional<ZoneData> &data = zone->data;
    data = read_zoneinfo(path.c_str(), false);
    if (!data) return;
    if (!data->periods.empty()) report(IMSG_INFO, TimezoneMsg::kRefreshedFromData);
  } else {
    zone->rules = parse_zone_rules(tz, RuleForm::kVariable);
    if (!zone->rules) return;
    report(IMSG_INFO, TimezoneMsg::kRefreshedFromRule);
  }
  global_tz_cache = zone.release();
}

}  // namespace

void forget_cache() { delete std::exchange(global_tz_cache, nullptr); }

clnt_tz_cache_t *refresh_cache() {
  char tz[1024];
  if (getenv_safe("TZ", tz, sizeof tz) == nullptr) {
    forget_cache();
    // A value too long for the buffer is refused as a missing one is, yet it is set: it is a value that cannot be used.
    if (std::getenv("TZ") == nullptr) {
      tz_too_long_report_armed = true;
      if (std::exchange(tz_unset_report_armed, false)) report(IMSG_WARNING, TimezoneMsg::kVariableUnset, "TZ");
    } else {
      tz_unset_report_armed = true;
      if (std::exchange(tz_too_long_report_armed, false)) {
        imsg_print_shared(IMSG_WARNING, kTimezoneSubsystem, &_tbs_cmsg_tbs_msg_table, TBS_CMSG_FAILED_FOR,
                          "getenv_safe", "TZ", tbs_strerror(TBS_ST_TOO_LONG));
      }
    }
    return nullptr;
  }
  tz_unset_report_armed = true;
  tz_too_long_report_armed = true;

  try {
    // The C library reads the zone again when TZ takes a new value, and so does the cache. A change back and forth
    // between two calls goes unseen here: the clocks tell of it.
    if (global_tz_cache == nullptr || global_tz_cache->tz != tz) {
      forget_cache();
      load_cache(tz);
    }
    tz_nomem_report_armed = true;
  } catch (const std::bad_alloc &) {
    forget_cache();
    if (std::exchange(tz_nomem_report_armed, false)) report(IMSG_WARNING, TimezoneMsg::kNoStorage);
  }
  return global_tz_cache;
}

}  // namespace dorvik
