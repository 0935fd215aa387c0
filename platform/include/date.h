/*
 * The clock, and dates as single words: ISO 8601 in local time. Pointers must not be null unless a function says
 * otherwise.
 */
#ifndef DORVIK_DATE_H
#define DORVIK_DATE_H

#include <sys/time.h> /* IWYU pragma: export */
#include <time.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

void date_get_timeval(struct timeval *now);

/* Both fill and return `parts`; null for a time whose year does not fit. */
struct tm *date_get_localtime(const time_t *time, struct tm *parts);
struct tm *date_get_gmtime(const time_t *time, struct tm *parts);

/* "2031-03-09" and "2031-03-09T14:30:00+01:00". Each text is valid until the calling thread's next call of the same. */
const char *date_fmt_token_date(time_t time);
const char *date_fmt_token_date_time(time_t time);

/*
 * Reads either form: a date alone is its local midnight, and "Z" may stand for the offset. "<now>" reads as 1.
 * TBS_ST_INVALID, with the time untouched, for any other word.
 */
tbs_status_t date_str_to_time(const char *word, time_t *time);

#define DATE_ZONE_NAME_SIZE 64

/*
 * What the C library's timezone, altzone, daylight and tzname stand for. Unlike those it does not depend on which times
 * were converted before. It holds from `at` until `until`, which is at most four weeks later: the description does not
 * change in between, nor does the time that the clocks show (its offset, daylight flag and name), but for a change that
 * the clocks undo within a day, which only the zone's own data reveal. So it may be kept that long while TZ and its
 * zone stay the same, and no longer than the zone's next change.
 */
typedef struct date_zone_t {
  long timezone;                       /* the seconds west of UTC of today's standard time */
  long altzone;                        /* the same with the shift that daylight time has, or last had */
  int daylight;                        /* nonzero when the zone has, or has had since 1970, daylight time */
  char tzname[2][DATE_ZONE_NAME_SIZE]; /* standard and daylight; a longer name is cut */
  time_t at;                           /* the moment described */
  time_t until;                        /* the first moment at which it may no longer hold */
} date_zone_t;

/* Describes the zone that TZ names, as it is now. Making the description steps through the zone's history. */
void date_get_zone(date_zone_t *zone);

TBS_END_DECLS

#endif
