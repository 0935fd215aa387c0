/* A portable description of a host's time zone for one year. */
#ifndef DORVIK_CLNT_TIMEZONE_H
#define DORVIK_CLNT_TIMEZONE_H

#include <stdint.h>
#include <time.h>

#include "kesp_base.h" /* IWYU pragma: export */
#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef int32_t clnt_tz_status_t;
enum { CLNT_TZ_OK = 0, CLNT_TZ_ERROR = 1, CLNT_TZ_BAD_VERSION = 2, CLNT_TZ_INVALID = 3 };

/* A moment as the clocks show it. */
typedef struct clnt_tz_date_t {
  uint32_t year;    /* since 1900 */
  uint32_t month;   /* 0 to 11 */
  uint32_t day;     /* 1 to 31 */
  uint32_t weekday; /* 0 is Sunday */
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
} clnt_tz_date_t;

#define CLNT_TZ_VERSION 1
#define CLNT_TZ_NAME_SIZE 64
#define CLNT_TZ_FIRST_YEAR 1971
#define CLNT_TZ_LAST_YEAR 2037

#define CLNT_TZ_OFFSET_VALID 0x01U
#define CLNT_TZ_BIAS_VALID 0x02U
#define CLNT_TZ_DT_DEFINED 0x04U /* the zone has daylight time */
#define CLNT_TZ_DAYLIGHT 0x08U   /* it was in effect when the record was made */
#define CLNT_TZ_ST_NAME_VALID 0x10U
#define CLNT_TZ_DT_NAME_VALID 0x20U
#define CLNT_TZ_ST_TRANS_VALID 0x40U
#define CLNT_TZ_DT_TRANS_VALID 0x80U

/* A field counts only while its flag is set. */
typedef struct clnt_tz_info_t {
  int32_t version;
  uint32_t flags;
  time_t offset; /* of standard time, in minutes west of UTC */
  time_t bias;   /* the minutes added to the offset during daylight time */
  char st_name[CLNT_TZ_NAME_SIZE];
  char dt_name[CLNT_TZ_NAME_SIZE];
  clnt_tz_date_t st_trans; /* when standard time begins, on the clocks just before the change */
  clnt_tz_date_t dt_trans; /* when daylight time begins, likewise */
} clnt_tz_info_t;

/*
 * Describes the zone that TZ names, as a zoneinfo file or as a rule, in a new record, as the process's own clocks show
 * it. The offset, bias, names and the daylight flag are those of the present moment, whatever the year. The summer
 * described is the one in effect, else the next within a year, else the latest since 1970 (or within two years before a
 * present before 1970), and the bias is its own shift: while it is in effect the offset plus the bias is what the
 * clocks show, and outside it the offset is. Where the zone has no such summer but the year has one, the record gives
 * that summer's shift and daylight name with its changes. The transitions are the year's first changes into standard
 * and into daylight time, dated as the clocks show them just before, with a change taken as one hour (a rule's own
 * moments, for a rule); a transition that the clocks show in another year is not valid. After the clocks have changed
 * for the last time out of daylight time, a year without changes has no daylight time. The C library reads the zone
 * when TZ takes a new value, so after its file is replaced the record, like the clocks, goes on describing the zone
 * that was read; with TZ unset it reads the host's zone file again once that is replaced, and so does the record.
 * Trouble with TZ only clears flags. With CLNT_TZ_INVALID for a year outside the range, or CLNT_TZ_ERROR without
 * storage, *info is null. A null info gives CLNT_TZ_ERROR.
 */
clnt_tz_status_t clnt_tz_get_info(int32_t year, clnt_tz_info_t **info);

/* A zeroed record, or null. */
clnt_tz_info_t *clnt_tz_new_info(void);

/* Frees a record and clears the pointer. A null info, or a null record, is left alone. */
void clnt_tz_free_info(clnt_tz_info_t **info);

/* All that follow give CLNT_TZ_ERROR for any null argument, and write nothing. */

/* A name whose flag is clear is copied as empty. */
clnt_tz_status_t clnt_tz_copy(const clnt_tz_info_t *source, clnt_tz_info_t *target);

/* When the field's flag is clear each gives CLNT_TZ_INVALID, with 0, an empty name or the date untouched. */
clnt_tz_status_t clnt_tz_offset(const clnt_tz_info_t *info, time_t *minutes);
clnt_tz_status_t clnt_tz_bias(const clnt_tz_info_t *info, time_t *minutes);
clnt_tz_status_t clnt_tz_st_name(const clnt_tz_info_t *info, char name[CLNT_TZ_NAME_SIZE]);
clnt_tz_status_t clnt_tz_dt_name(const clnt_tz_info_t *info, char name[CLNT_TZ_NAME_SIZE]);
clnt_tz_status_t clnt_tz_st_trans(const clnt_tz_info_t *info, clnt_tz_date_t *date);
clnt_tz_status_t clnt_tz_dt_trans(const clnt_tz_info_t *info, clnt_tz_date_t *date);

/* CLNT_TZ_DT_DEFINED and CLNT_TZ_DAYLIGHT, as 1 or 0. */
clnt_tz_status_t clnt_tz_dt_defined(const clnt_tz_info_t *info, int *flag);
clnt_tz_status_t clnt_tz_daylight(const clnt_tz_info_t *info, int *flag);

/* Prints the text of a status. */
void clnt_tz_status_msg(clnt_tz_status_t status);

TBS_END_DECLS

#endif
