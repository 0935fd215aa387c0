/*
 * The clock, and dates as single words: ISO 8601 in local time. Pointers must not be null unless a function says
 * otherwise.
 */
#ifndef DORVIK_DATE_H
#define DORVIK_DATE_H

#include <stddef.h>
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

/* What the clocks show at a moment. */
typedef struct date_clocks_t {
  long gmtoff;                    /* seconds east of UTC */
  int isdst;                      /* positive in daylight time */
  char name[DATE_ZONE_NAME_SIZE]; /* a longer name is cut */
} date_clocks_t;

/* A change of the clocks: they show `before` until the second before `at`, and `after` from `at` on. */
typedef struct date_change_t {
  time_t at;
  date_clocks_t before;
  date_clocks_t after;
} date_change_t;

/*
 * A zone as its own file or rule tells it: the clocks show each period's `clocks` from its `from` on, until the next
 * period begins. The first period stands for all time before the second, and the last for all time after it. While
 * `trusted` is zero the model only hints where the clocks may change: they are looked at a day at a time, and at the
 * start of each period besides, so that a change which they undo within a day is seen only when a period gives it. A
 * trusted model is read in place of the clocks: trust it only as far as date_model_agrees found the clocks showing it.
 */
typedef struct date_period_t {
  time_t from;
  date_clocks_t clocks;
} date_period_t;

typedef struct date_model_t {
  const date_period_t *periods; /* in ascending order of `from` */
  size_t count;
  int trusted;
} date_model_t;

/* What the clocks show at each of `count` times, for TZ as it is now. */
void date_get_clocks(const time_t *times, size_t count, date_clocks_t *clocks);

/*
 * Nonzero when the clocks show what the model says, in every field, at the start, the middle and the end of each of its
 * periods, as far as they lie between `from` and `to`, and on a grid of four weeks fixed in time in between. A model
 * without periods agrees with nothing.
 */
int date_model_agrees(date_model_t model, time_t from, time_t to);

/*
 * The first change of the daylight flag after `from` up to `to`, or with `to` before `from` the last one after `to` up
 * to `from`: 1 with *change filled, else 0. Outside the years from 1970 to the end of 32-bit time the clocks follow a
 * yearly rule, or show one time for good, so a search of the clocks that has gone two years without a change beyond
 * those years, back from after them or ahead from before them, goes on from their nearer end.
 */
int date_find_daylight_change(time_t from, time_t to, date_model_t model, date_change_t *change);

/*
 * What the C library's timezone, altzone, daylight and tzname stand for. Unlike those it does not depend on which times
 * were converted before. It holds from `at` until `until`, which is at most four weeks later: the description does not
 * change in between, nor does what the clocks show, but for a change that they undo within a day and that the model
 * does not give. So it may be kept that long while TZ and its zone stay the same, and no longer than the zone's next
 * change.
 *
 * The summer that it describes is the one in effect, else the next within a year, else the latest since 1970 (since
 * two years before a present before 1970). Its shift is that of the change into it, else of the change out of it, else
 * that of an earlier summer, for a change that moves the standard offset too shows none. While it is in effect,
 * altzone is what the clocks show and timezone is altzone with the shift taken back; outside it timezone is what the
 * clocks show.
 */
typedef struct date_zone_t {
  long timezone;                       /* the seconds west of UTC of standard time */
  long altzone;                        /* the same with the summer's shift */
  int daylight;                        /* nonzero when the zone has, or has had, daylight time */
  char tzname[2][DATE_ZONE_NAME_SIZE]; /* standard and daylight; a longer name is cut */
  date_clocks_t clocks;                /* what the clocks show at `at` */
  time_t at;                           /* the moment described */
  time_t until;                        /* the first moment at which it may no longer hold */
} date_zone_t;

/* Describes the zone that TZ names, as it is now. Without a trusted model it steps through the zone's history. */
void date_get_zone(date_model_t model, date_zone_t *zone);

TBS_END_DECLS

#endif
