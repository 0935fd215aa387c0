/* The clock, and dates as single words: ISO 8601 in local time. */
#ifndef DORVIK_DATE_H
#define DORVIK_DATE_H

#include <sys/time.h>
#include <time.h>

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

TBS_END_DECLS

#endif
