/* A tour of the library. usage: tour HOST */
#define _POSIX_C_SOURCE 200809L

#include <kesp_clnt.h>
#include <kesp_knob.h>
#include <registry.h>
#include <sched_utl_parse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "clnt_timezone.h"
#include "kesp_base.h"
#include "registry_xdr.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

/* Shows the broker, the registry, the settings, the time zone and the scheduler of one host in
   turn, and prints what each step found. main passes the host to every step, and one uuid to the
   two that deal with the view. Where a step has to succeed, its status goes through check, which
   ends the program on anything but TBS_ST_OK, so the lines after it can use the outputs. Nothing
   here undoes the registration, the changed setting or the created job. */
static void check(kesp_status_t status, const char *step) {
  if (status == TBS_ST_OK) return;
  fprintf(stderr, "tour: cannot %s: %s\n", step, tbs_strerror(status));
  exit(EXIT_FAILURE);
}

static void find_server(const char *host, const tbs_uuid_t *view) {
  const kesp_rpc_trait_t trait = {.prog = 400123, .vers = 1};
  kesp_handle_t *broker = NULL;
  kesp_server_addr_t found;
  char address[256];
  check(kesp_get_handle(host, &broker), "reach the broker");
  check(kesp_find_server(broker, &trait, view, "/views/tour", &found), "find the server");
  kesp_free_handle(broker);
  /* A successful find has at least one address, as none gives TBS_ST_MISMATCH. The addresses are
     in the caller's own record, so the broker handle can go first. */
  printf("The server listens on %s.\n", sysutl_sockaddr_to_str(&found.addrs[0].sa, sizeof address, address));
}

static void register_view(const char *host, const tbs_uuid_t *view) {
  char path[RGY_MAX_VALUE + 1];
  check(rgy_add_view_object(host, "alice", view, host, "/views/tour", 0, NULL), "register the view");
  /* Reads the path back by uuid, so what is printed is the registry's answer and not the argument
     above. */
  check(rgy_getstring_by_uuid(RGY_DB_VIEW_OBJECT, host, NULL, RGY_ITEM_VIEW_UUID, view, RGY_ITEM_LOCAL_PATH,
                              sizeof path, path, NULL),
        "look the view up");
  printf("The registry has the view at %s.\n", path);
}

static void change_setting(const char *host) {
  int32_t before = 0;
  int32_t after = 0;
  check(kesp_knob_get_integer(KESP_KNOB_VIEW_CACHE_SIZE, host, &before), "read the setting");
  /* Doubles the value on every run: 500 becomes 1000, and the next run makes it 2000. */
  check(kesp_knoblet_set_integer(KESP_KNOB_VIEW_CACHE_SIZE, knoblet_site, host, 2 * before), "change the setting");
  check(kesp_knob_get_integer(KESP_KNOB_VIEW_CACHE_SIZE, host, &after), "read the setting again");
  printf("The site's view_cache_size went from %d to %d.\n", before, after);
}

static void print_time_zone(const char *host) {
  clnt_tz_info_t zone;
  /* kesp_tzinfo writes through this pointer into zone. If it were null, only the status would be
     fetched. */
  clnt_tz_info_t *place = &zone;
  clnt_tz_date_t change;
  check(kesp_tzinfo(2031, host, &place), "fetch the time zone");
  /* The record counts minutes west of UTC, which reads the wrong way round for a zone east of it. */
  const long west = (long)zone.offset;
  if (west == 0) {
    printf("The host keeps %s, the time of UTC.\n", zone.st_name);
  } else {
    /* An offset of -330 prints as 330 minutes east, and 300 as 300 minutes west. */
    printf("The host keeps %s, %ld minutes %s of UTC.\n", zone.st_name, labs(west), west < 0 ? "east" : "west");
  }
  /* Not passed to check, because a zone without daylight time normally fails here. */
  if (clnt_tz_dt_trans(&zone, &change) == CLNT_TZ_OK) {
    /* A year of 131 and a month of 2 print as 2031-03. */
    printf("%s begins on %u-%02u-%02u.\n", zone.dt_name, change.year + 1900, change.month + 1, change.day);
  }
}

static void schedule_job(const char *host) {
  sched_h_t *scheduler = NULL;
  check(sched_get_handle(host, &scheduler), "reach the scheduler");

  /* An array and not a pointer to a literal, since mkstemp writes the chosen name over the X's. */
  char path[] = "/tmp/tour-XXXXXX";
  const int file = mkstemp(path);
  check(file >= 0 ? TBS_ST_OK : TBS_ST_FAILED, "make a file");
  /* dprintf writes straight to the descriptor, so no stream needs flushing before the parser opens
     the file. */
  dprintf(file,
          "Job.Begin\n"
          "  Job.Name: \"Weekend backup\"\n"
          "  Job.Schedule.Weekly.Frequency: 1\n"
          "  Job.Schedule.Weekly.Days: Sat,Sun\n"
          "  Job.Schedule.FirstStartTime: 02:30:00\n"
          "  Job.Task: \"Nightly Backup\"\n"
          "  Job.Args: -to \"/backups/week end\"\n"
          "Job.End\n");
  close(file);

  uint32_t count = 0;
  sched_job_properties_t *definitions = NULL;
  char **followed = NULL;
  const kesp_status_t parsed = sched_utl_parse_job_properties(scheduler, path, &count, &definitions, &followed);
  /* Comes before the check, which may exit and would leave the file behind. */
  unlink(path);
  check(parsed, "parse the job");

  sched_job_h_t job = NULL;
  sched_job_properties_t stored;
  /* The file defines a single job, so the first element is the one to create. */
  check(sched_job_create(scheduler, SCHED_JOB_RW(&definitions[0]), &job, NULL), "create the job");
  check(sched_job_get_properties(scheduler, job, &stored), "read the job");
  printf("The scheduler now has:\n");
  check(sched_utl_print_job_props(scheduler, &stored), "print the job");

  sched_free_job_properties(scheduler, &stored);
  sched_job_free_handle(scheduler, &job);
  sched_utl_free_extra_job_infos(scheduler, count, &followed);
  sched_free_jobs(scheduler, count, &definitions);
  /* The releases above still take the scheduler handle, so it goes last. */
  sched_free_handle(&scheduler);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: tour HOST\n", stderr);
    return EXIT_FAILURE;
  }
  tbs_uuid_t view;
  check(tbs_str_to_uuid("6f1c2a9e-3b7d-4c58-9e21-0a4d5b6c7d8e", &view), "read a uuid");
  find_server(argv[1], &view);
  register_view(argv[1], &view);
  change_setting(argv[1]);
  print_time_zone(argv[1]);
  schedule_job(argv[1]);
  return EXIT_SUCCESS;
}
