#include <string.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "clnt_timezone.h"
#include "imsg.h"
#include "lib/kesp/messages/timezone_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"

using namespace dorvik;

namespace {

using Name = char[CLNT_TZ_NAME_SIZE];

clnt_tz_status_t validity(const clnt_tz_info_t *info, uint32_t flag, const void *result) {
  if (info == nullptr || result == nullptr) return CLNT_TZ_ERROR;
  return (info->flags & flag) != 0 ? CLNT_TZ_OK : CLNT_TZ_INVALID;
}

clnt_tz_status_t get_minutes(const clnt_tz_info_t *info, time_t clnt_tz_info_t::*field, uint32_t flag,
                             time_t *minutes) {
  const clnt_tz_status_t status = validity(info, flag, minutes);
  if (status != CLNT_TZ_ERROR) *minutes = status == CLNT_TZ_OK ? info->*field : 0;
  return status;
}

clnt_tz_status_t get_name(const clnt_tz_info_t *info, Name clnt_tz_info_t::*field, uint32_t flag, char *name) {
  const clnt_tz_status_t status = validity(info, flag, name);
  if (status == CLNT_TZ_ERROR) return status;
  copy_text(name, sizeof(Name), {info->*field, status == CLNT_TZ_OK ? strnlen(info->*field, sizeof(Name)) : 0});
  return status;
}

clnt_tz_status_t get_date(const clnt_tz_info_t *info, clnt_tz_date_t clnt_tz_info_t::*field, uint32_t flag,
                          clnt_tz_date_t *date) {
  const clnt_tz_status_t status = validity(info, flag, date);
  if (status == CLNT_TZ_OK) *date = info->*field;
  return status;
}

clnt_tz_status_t get_flag(const clnt_tz_info_t *info, uint32_t flag, int *is_set) {
  const clnt_tz_status_t status = validity(info, flag, is_set);
  if (status == CLNT_TZ_ERROR) return status;
  *is_set = status == CLNT_TZ_OK;
  return CLNT_TZ_OK;
}

}  // namespace

clnt_tz_info_t *clnt_tz_new_info() { return make_stored<clnt_tz_info_t>().release(); }

void clnt_tz_free_info(clnt_tz_info_t **info) {
  if (info != nullptr) stg_free(std::exchange(*info, nullptr));
}

clnt_tz_status_t clnt_tz_copy(const clnt_tz_info_t *source, clnt_tz_info_t *target) {
  if (source == nullptr || target == nullptr) return CLNT_TZ_ERROR;
  clnt_tz_info_t copy = *source;
  clnt_tz_st_name(source, copy.st_name);
  clnt_tz_dt_name(source, copy.dt_name);
  *target = copy;
  return CLNT_TZ_OK;
}

clnt_tz_status_t clnt_tz_offset(const clnt_tz_info_t *info, time_t *minutes) {
  return get_minutes(info, &clnt_tz_info_t::offset, CLNT_TZ_OFFSET_VALID, minutes);
}

clnt_tz_status_t clnt_tz_bias(const clnt_tz_info_t *info, time_t *minutes) {
  return get_minutes(info, &clnt_tz_info_t::bias, CLNT_TZ_BIAS_VALID, minutes);
}

clnt_tz_status_t clnt_tz_st_name(const clnt_tz_info_t *info, char name[CLNT_TZ_NAME_SIZE]) {
  return get_name(info, &clnt_tz_info_t::st_name, CLNT_TZ_ST_NAME_VALID, name);
}

clnt_tz_status_t clnt_tz_dt_name(const clnt_tz_info_t *info, char name[CLNT_TZ_NAME_SIZE]) {
  return get_name(info, &clnt_tz_info_t::dt_name, CLNT_TZ_DT_NAME_VALID, name);
}

clnt_tz_status_t clnt_tz_st_trans(const clnt_tz_info_t *info, clnt_tz_date_t *date) {
  return get_date(info, &clnt_tz_info_t::st_trans, CLNT_TZ_ST_TRANS_VALID, date);
}

clnt_tz_status_t clnt_tz_dt_trans(const clnt_tz_info_t *info, clnt_tz_date_t *date) {
  return get_date(info, &clnt_tz_info_t::dt_trans, CLNT_TZ_DT_TRANS_VALID, date);
}

clnt_tz_status_t clnt_tz_dt_defined(const clnt_tz_info_t *info, int *flag) {
  return get_flag(info, CLNT_TZ_DT_DEFINED, flag);
}

clnt_tz_status_t clnt_tz_daylight(const clnt_tz_info_t *info, int *flag) {
  return get_flag(info, CLNT_TZ_DAYLIGHT, flag);
}

void clnt_tz_status_msg(clnt_tz_status_t status) {
  switch (status) {
    case CLNT_TZ_OK:
      return report(IMSG_INFO, TimezoneMsg::kSuccess);
    case CLNT_TZ_ERROR:
      return report_error(TimezoneMsg::kError);
    case CLNT_TZ_BAD_VERSION:
      return report_error(TimezoneMsg::kBadVersion);
    case CLNT_TZ_INVALID:
      return report(IMSG_INFO, TimezoneMsg::kInvalidData);
    default:
      return report_error(TimezoneMsg::kUnknownStatus, status);
  }
}
