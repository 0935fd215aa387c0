/*
 * The job scheduler's records, shared by its clients and the scheduler inside the broker.
 *
 * Fields travel in the order in which they are declared. Each xdr_ routine encodes, decodes or frees its record, as the
 * stream says, and returns 0 at the first field that fails. Decode into a zeroed record; the same routine in free mode
 * releases whatever was decoded, also after a failure. Any string may be null.
 *
 * A pointer given to a routine must not be null unless the routine says otherwise.
 */
#ifndef DORVIK_SCHED_XDR_H
#define DORVIK_SCHED_XDR_H

#include <stdint.h>
#include <time.h>

#include "credutl_client.h"
#include "kesp_clnt.h"
#include "strutl_flags.h" /* IWYU pragma: export */
#include "tbs_acl.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* --- Identifiers and handles --- */

typedef uint32_t sched_job_id_t;
typedef uint32_t sched_task_id_t; /* 0 is no task */

/* Each character travels as a word. */
#define SCHED_ID_STR_SIZE 64
typedef char sched_job_id_str_t[SCHED_ID_STR_SIZE];
typedef char sched_task_id_str_t[SCHED_ID_STR_SIZE];

/* A null handle travels as zeros. Free mode releases the object and leaves the pointer as it is. */
typedef struct sched_job_t {
  sched_job_id_t job_id;
} sched_job_t, *sched_job_h_t;

typedef struct sched_running_job_t {
  sched_job_id_t job_id;
  time_t started;
} sched_running_job_t, *sched_running_job_h_t;

/* A scheduler handle. Only `reserved` and `auth` travel. */
typedef struct sched_h_t {
  char *hostname; /* null for a handle made with a null host */
  kesp_handle_t *kesp_handle;
  uint32_t reserved;
  credutl_auth_norvane_t auth;
  credutl_client_t credential_client;
} sched_h_t;

/* --- Schedules. A time of day or a duration is a number of seconds up to SCHED_SECONDS_PER_DAY. --- */

#define SCHED_SECONDS_PER_DAY 86400U
#define SCHED_DATE_NONE 0
#define SCHED_DATE_NOW 1
#define SCHED_START_TIME_UNSET 0xffffffffU

typedef struct sched_sched_lifetime_t {
  time_t start_date; /* or SCHED_DATE_NOW */
  time_t last_date;  /* or SCHED_DATE_NONE or SCHED_DATE_NOW */
} sched_sched_lifetime_t;

typedef struct sched_sched_start_times_t {
  uint32_t first_start_time; /* or SCHED_START_TIME_UNSET */
  uint32_t last_start_time;
  uint32_t restart_frequency; /* 0: one start a day */
} sched_sched_start_times_t;

typedef struct sched_common_sched_t {
  sched_sched_lifetime_t lifetime;
  sched_sched_start_times_t start_times;
} sched_common_sched_t;

typedef int32_t sched_sched_mds_ordinal_t;
enum {
  SCHED_ORDINAL_UNINITIALIZED = 0,
  SCHED_ORDINAL_FIRST = 1,
  SCHED_ORDINAL_SECOND = 2,
  SCHED_ORDINAL_THIRD = 3,
  SCHED_ORDINAL_FOURTH = 4,
  SCHED_ORDINAL_LAST = 5,
  SCHED_ORDINAL_UNRECOGNIZED = 6
};

typedef int32_t sched_sched_mds_kind_t;
enum {
  SCHED_DAY_UNINITIALIZED = 0,
  SCHED_DAY_MONDAY = 1,
  SCHED_DAY_TUESDAY = 2,
  SCHED_DAY_WEDNESDAY = 3,
  SCHED_DAY_THURSDAY = 4,
  SCHED_DAY_FRIDAY = 5,
  SCHED_DAY_SATURDAY = 6,
  SCHED_DAY_SUNDAY = 7,
  SCHED_DAY_WEEKDAY = 8,
  SCHED_DAY_WEEKEND_DAY = 9,
  SCHED_DAY_ANY = 10,
  SCHED_DAY_UNRECOGNIZED = 11
};

/* Such as the last Friday. */
typedef struct sched_sched_monthly_day_kind_t {
  sched_sched_mds_ordinal_t ordinal;
  sched_sched_mds_kind_t day_kind;
} sched_sched_monthly_day_kind_t;

/* Any other value fails the coding. */
typedef int32_t sched_sched_monthly_day_spec_kind_t;
enum { SCHED_BY_DAY_NUMBER = 0, SCHED_BY_ORDINAL_DAY = 1 };

typedef union scheduler_h_1 {
  sched_sched_monthly_day_kind_t ordinal_day;
  uint32_t day_number;
} scheduler_h_1;

typedef struct sched_monthly_sched_t {
  sched_common_sched_t common;
  int32_t frequency;
  sched_sched_monthly_day_spec_kind_t day_spec_kind;
  scheduler_h_1 day_spec;
} sched_monthly_sched_t;

/* A set of days, each SCHED_DOW(SCHED_DAY_MONDAY) to SCHED_DOW(SCHED_DAY_SUNDAY). */
typedef uint32_t sched_sched_dow_mask_t;
#define SCHED_DOW(day) ((1U << (day)) >> 1)
#define SCHED_DOW_ALL 0x7fU

typedef struct sched_weekly_sched_t {
  sched_common_sched_t common;
  int32_t frequency;
  sched_sched_dow_mask_t days;
} sched_weekly_sched_t;

typedef struct sched_daily_sched_t {
  sched_common_sched_t common;
  int32_t frequency;
} sched_daily_sched_t;

typedef struct sched_sequential_sched_t {
  sched_job_id_t follows_job;
} sched_sequential_sched_t;

/* Any other value fails the coding. */
typedef int32_t sched_schedule_kind_t;
enum { SCHED_MONTHLY = 1, SCHED_WEEKLY = 2, SCHED_DAILY = 3, SCHED_SEQUENTIAL = 4 };

typedef union scheduler_h_2 {
  sched_monthly_sched_t monthly;
  sched_weekly_sched_t weekly;
  sched_daily_sched_t daily;
  sched_sequential_sched_t sequential;
} scheduler_h_2;

typedef struct sched_schedule_t {
  sched_schedule_kind_t kind;
  scheduler_h_2 u;
} sched_schedule_t;

/* --- Jobs and tasks --- */

typedef uint32_t sched_job_exit_status_t;
typedef uint32_t sched_job_run_cntl_t; /* the maximum run time in seconds, or 0 */
typedef tbs_notify_delivery_mask_t sched_notify_delivery_mask_t;
typedef char *sched_task_ui_info_t;

typedef uint32_t sched_event_mask_t;
#define SCHED_EVENT_JOB_BEGIN 0x2U
#define SCHED_EVENT_JOB_END_OK 0x4U
#define SCHED_EVENT_JOB_END_OK_WITH_MSGS 0x8U
#define SCHED_EVENT_JOB_END_FAIL 0x10U
#define SCHED_EVENT_JOB_DELETED 0x20U
#define SCHED_EVENT_JOB_MODIFIED 0x40U
#define SCHED_EVENT_VALID_BITS 0x3ffU

/* The first problem that a validation found. */
typedef uint32_t sched_validate_job_rw_properties_err_mask_t;
#define SCHED_ERR_TASK 0x1U
#define SCHED_ERR_MONTHLY_FREQUENCY 0x2U
#define SCHED_ERR_DAY_NUMBER 0x4U
#define SCHED_ERR_ORDINAL 0x8U
#define SCHED_ERR_DAY_KIND 0x10U
#define SCHED_ERR_DAY_SPEC_KIND 0x20U
#define SCHED_ERR_WEEKLY_FREQUENCY 0x40U
#define SCHED_ERR_DAY_SET 0x80U
#define SCHED_ERR_DAILY_FREQUENCY 0x100U
#define SCHED_ERR_START_TIME_ORDER 0x100U /* shares its bit */
#define SCHED_ERR_FOLLOWED_JOB 0x200U
#define SCHED_ERR_SCHEDULE_KIND 0x400U
#define SCHED_ERR_RESTART_FREQUENCY 0x800U
#define SCHED_ERR_FIRST_START_TIME 0x1000U
#define SCHED_ERR_LAST_START_TIME 0x2000U
#define SCHED_ERR_LAST_DATE 0x4000U
#define SCHED_ERR_EVENT_MASK 0x8000U
#define SCHED_ERR_DELIVERY_MASK 0x10000U
#define SCHED_ERR_NIL_NAME 0x20000U
#define SCHED_ERR_NAME_TAKEN 0x40000U
#define SCHED_ERR_PREDEFINED 0x80000U

typedef struct sched_running_job_status_t {
  char *process_id;
  time_t started; /* 0 when the job is not running */
} sched_running_job_status_t;

typedef struct sched_job_completion_info_t {
  char *process_id;
  time_t started; /* 0 when the job never ran */
  time_t ended;   /* 0 while it runs */
  sched_job_exit_status_t exit_status;
  char *messages; /* its output */
} sched_job_completion_info_t;

/* Who, when and where. */
typedef struct sched_www_info_t {
  char *user;
  char *second_name;
  char *host;
  time_t when;
} sched_www_info_t;

typedef struct sched_notify_info_t {
  sched_event_mask_t events;
  sched_notify_delivery_mask_t delivery;
  int32_t recipient_count; /* a negative one fails the coding */
  char **recipients;
} sched_notify_info_t;

/* The scheduler's own; clients pass it through. */
typedef struct sched_job_utc_lifetime_t {
  time_t utc_time;
  int32_t utc_value;
  uint32_t utc_word;
} sched_job_utc_lifetime_t;

/* The properties of a job that a client sets. */
#define SCHED_JOB_RW_FIELDS      \
  char *name;                    \
  char *description;             \
  sched_schedule_t schedule;     \
  sched_task_id_t task_id;       \
  uint32_t argc;                 \
  char **argv;                   \
  sched_job_run_cntl_t run_cntl; \
  int32_t delete_when_completed; \
  uint32_t notify_count;         \
  sched_notify_info_t *notify

#define SCHED_NEXT_RUN_UNKNOWN 0
#define SCHED_NEXT_RUN_NEVER (-1) /* the schedule is completed */

/* Those that the scheduler maintains. A predefined job keeps its name. */
#define SCHED_JOB_RO_FIELDS                  \
  int32_t predefined;                        \
  sched_job_id_t job_id;                     \
  time_t next_run_time;                      \
  sched_www_info_t created;                  \
  sched_www_info_t last_modified;            \
  sched_running_job_status_t running_status; \
  sched_job_completion_info_t last_completion_info

/* It may overlay the same fields in a larger record: see SCHED_JOB_RW. */
typedef struct __attribute__((may_alias)) sched_job_rw_properties_t {
  SCHED_JOB_RW_FIELDS;
} sched_job_rw_properties_t;

typedef struct sched_job_ro_properties_t {
  SCHED_JOB_RO_FIELDS;
} sched_job_ro_properties_t;

typedef struct sched_job_properties_t {
  SCHED_JOB_RW_FIELDS;
  SCHED_JOB_RO_FIELDS;
} sched_job_properties_t;

/* The settable part of a sched_job_properties_t, as an argument for the operations that take one. */
#define SCHED_JOB_RW(job) ((const sched_job_rw_properties_t *)(const void *)&(job)->name)

typedef struct sched_job_utc_rw_props_t {
  sched_job_utc_lifetime_t utc_lifetime;
  SCHED_JOB_RW_FIELDS;
} sched_job_utc_rw_props_t;

typedef struct sched_job_utc_props_t {
  sched_job_utc_lifetime_t utc_lifetime;
  SCHED_JOB_RW_FIELDS;
  SCHED_JOB_RO_FIELDS;
} sched_job_utc_props_t;

typedef struct sched_task_properties_t {
  sched_task_id_t task_id;
  char *name;
  sched_task_ui_info_t ui_info;
  char *pathname;
  credutl_credentials_t run_as;
} sched_task_properties_t;

bool_t xdr_sched_job_id_t(XDR *xdrs, sched_job_id_t *id);
bool_t xdr_sched_task_id_t(XDR *xdrs, sched_task_id_t *id);
bool_t xdr_sched_validate_job_rw_properties_err_mask_t(XDR *xdrs, sched_validate_job_rw_properties_err_mask_t *mask);
bool_t xdr_sched_schedule_kind_t(XDR *xdrs, sched_schedule_kind_t *kind);
bool_t xdr_sched_sched_mds_ordinal_t(XDR *xdrs, sched_sched_mds_ordinal_t *ordinal);
bool_t xdr_sched_sched_mds_kind_t(XDR *xdrs, sched_sched_mds_kind_t *kind);
bool_t xdr_sched_sched_monthly_day_spec_kind_t(XDR *xdrs, sched_sched_monthly_day_spec_kind_t *kind);
bool_t xdr_sched_sched_dow_mask_t(XDR *xdrs, sched_sched_dow_mask_t *days);
bool_t xdr_sched_job_exit_status_t(XDR *xdrs, sched_job_exit_status_t *status);
bool_t xdr_sched_job_run_cntl_t(XDR *xdrs, sched_job_run_cntl_t *run_cntl);
bool_t xdr_sched_event_mask_t(XDR *xdrs, sched_event_mask_t *events);
bool_t xdr_sched_task_ui_info_t(XDR *xdrs, sched_task_ui_info_t *ui_info);
bool_t xdr_sched_notify_delivery_mask_t(XDR *xdrs, sched_notify_delivery_mask_t *delivery);
bool_t xdr_sched_job_id_str_t(XDR *xdrs, sched_job_id_str_t *text);
bool_t xdr_sched_task_id_str_t(XDR *xdrs, sched_task_id_str_t *text);
bool_t xdr_sched_job_h_t(XDR *xdrs, sched_job_h_t *job);
bool_t xdr_sched_running_job_h_t(XDR *xdrs, sched_running_job_h_t *rjob);
bool_t xdr_sched_sched_lifetime_t(XDR *xdrs, sched_sched_lifetime_t *lifetime);
bool_t xdr_sched_sched_start_times_t(XDR *xdrs, sched_sched_start_times_t *times);
bool_t xdr_sched_common_sched_t(XDR *xdrs, sched_common_sched_t *common);
bool_t xdr_sched_sched_monthly_day_kind_t(XDR *xdrs, sched_sched_monthly_day_kind_t *day);
bool_t xdr_sched_monthly_sched_t(XDR *xdrs, sched_monthly_sched_t *monthly);
bool_t xdr_sched_weekly_sched_t(XDR *xdrs, sched_weekly_sched_t *weekly);
bool_t xdr_sched_daily_sched_t(XDR *xdrs, sched_daily_sched_t *daily);
bool_t xdr_sched_sequential_sched_t(XDR *xdrs, sched_sequential_sched_t *sequential);
bool_t xdr_sched_schedule_t(XDR *xdrs, sched_schedule_t *schedule);
bool_t xdr_sched_running_job_status_t(XDR *xdrs, sched_running_job_status_t *status);
bool_t xdr_sched_job_completion_info_t(XDR *xdrs, sched_job_completion_info_t *info);
bool_t xdr_sched_www_info_t(XDR *xdrs, sched_www_info_t *www);
bool_t xdr_sched_notify_info_t(XDR *xdrs, sched_notify_info_t *notify);
bool_t xdr_sched_job_utc_lifetime_t(XDR *xdrs, sched_job_utc_lifetime_t *lifetime);
bool_t xdr_sched_job_rw_properties_t(XDR *xdrs, sched_job_rw_properties_t *job);
bool_t xdr_sched_job_ro_properties_t(XDR *xdrs, sched_job_ro_properties_t *job);
bool_t xdr_sched_job_properties_t(XDR *xdrs, sched_job_properties_t *job);
bool_t xdr_sched_job_utc_rw_props_t(XDR *xdrs, sched_job_utc_rw_props_t *job);
bool_t xdr_sched_job_utc_props_t(XDR *xdrs, sched_job_utc_props_t *job);
bool_t xdr_sched_task_properties_t(XDR *xdrs, sched_task_properties_t *task);
bool_t xdr_scheduler_h_1(XDR *xdrs, scheduler_h_1 *day, sched_sched_monthly_day_spec_kind_t kind);
bool_t xdr_scheduler_h_2(XDR *xdrs, scheduler_h_2 *schedule, sched_schedule_kind_t kind);

/* A decoded handle holds only what travelled, with its credential client set up. Release it in free mode. */
bool_t xdr_sched_h_t(XDR *xdrs, sched_h_t **handle);

/* Hooks for a record layer that needs setting up. This one does not. */
void sched_xdr_makeprocs(void);
void sched_xdr_freeprocs(void);

TBS_END_DECLS

#endif
