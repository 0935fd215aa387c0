#include "lib/kesp/client/clnt_timezone/cache.h"

#include <cstdlib>

#include "fileutl.h"
#include "lib/kesp/messages/timezone_msg.h"
#include "platform/common/scope.h"
#include "tbs_product.h"

namespace dorvik {
namespace {

constinit clnt_tz_cache_t *global_tz_cache = nullptr;

// Each trouble is reported once, and again only after it has gone away.
constinit bool tz_unset_report_armed = true;
constinit bool tz_nomem_report_armed = true;

void flush_cache() { delete std::exchange(global_tz_cache, nullptr); }

std::string build_absolute_pathname(std::string_view name) {
  constexpr char kTraditionalDirectory[] = "/usr/share/lib/zoneinfo/";
  static const bool traditional = fileutl_exists(kTraditionalDirectory) != 0;
  if (traditional) return std::string(kTraditionalDirectory).append(name);
  const char *chosen = secure_getenv("TZDIR");
  return std::string(is_empty(chosen) ? "/usr/share/zoneinfo" : chosen).append("/").append(name);
}

std::optional<time_t> modification_time(std::string_view name) {
  struct stat status {};
  return fileutl_stat(build_absolute_pathname(name).c_str(), &status) == TBS_ST_OK ? std::optional(status.st_mtime)
                                                                                   : std::nullopt;
}

// A file that has gone, or that was named with a leading ":", is not looked at again.
bool is_current(const clnt_tz_cache_t &zone, std::string_view tz) {
  return zone.tz == tz && (zone.rules || modification_time(tz).value_or(zone.file_time) == zone.file_time);
}

void load_cache(std::string_view tz) {
  auto zone = std::make_unique<clnt_tz_cache_t>();
  zone->tz = tz;
  const std::optional<time_t> file_time = take_prefix(tz, ":") ? 0 : modification_time(tz);
  if (file_time) {
    zone->file_time = *file_time;
    zone->data = read_zoneinfo(build_absolute_pathname(tz).c_str());
  } else {
    zone->rules = parse_zone_rules(tz);
  }
  if (!zone->data && !zone->rules) return;
  report(IMSG_INFO, zone->rules ? TimezoneMsg::kRefreshedFromRule : TimezoneMsg::kRefreshedFromData);
  global_tz_cache = zone.release();
}

}  // namespace

clnt_tz_cache_t *refresh_cache() {
  char tz[1024];
  if (getenv_safe("TZ", tz, sizeof tz) == nullptr) {
    flush_cache();
    if (std::exchange(tz_unset_report_armed, false)) report(IMSG_WARNING, TimezoneMsg::kVariableUnset, "TZ");
    return nullptr;
  }
  tz_unset_report_armed = true;

  try {
    if (global_tz_cache == nullptr || !is_current(*global_tz_cache, tz)) {
      flush_cache();
      load_cache(tz);
    }
    tz_nomem_report_armed = true;
  } catch (const std::bad_alloc &) {
    flush_cache();
    if (std::exchange(tz_nomem_report_armed, false)) report(IMSG_WARNING, TimezoneMsg::kNoStorage);
  }
  return global_tz_cache;
}

}  // namespace dorvik
