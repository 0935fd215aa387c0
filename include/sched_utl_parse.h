/* Reads files of job or task definitions, in the form that sched_utl.h prints. Several threads may parse at once. */
#ifndef DORVIK_SCHED_UTL_PARSE_H
#define DORVIK_SCHED_UTL_PARSE_H

#include <stdint.h>

#include "kesp_base.h"
#include "sched_utl.h" /* IWYU pragma: export */
#include "sched_xdr.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/*
 * Reads all jobs of a file. Each is validated, and a task that it names is looked up through the handle. One that
 * repeats an earlier id or name is reported and skipped. *extras has an element for each job: the name of the job that
 * it follows, when it was given by name, else null. Release them with sched_free_jobs and
 * sched_utl_free_extra_job_infos.
 *
 * A task or a followed job whose text begins with a number, quoted or not, is taken as that id. Only the lines of
 * arguments and of recipients may be longer than 1999 characters.
 *
 * Any failure is reported and leaves the outputs untouched: TBS_ST_FAILED for a syntax error, TBS_ST_INVALID for a job
 * that is not valid, TBS_ST_NO_STORAGE, or the status of the task look-up or of the system error. A null path or output
 * gives TBS_ST_INVALID unreported. The handle may be null; then the look-up of a task named by name fails with
 * TBS_ST_INVALID.
 */
kesp_status_t sched_utl_parse_job_properties(sched_h_t *handle, const char *path, uint32_t *count,
                                             sched_job_properties_t **jobs, char ***extras);
/*
 * Releases the names and the vector, and clears *extras. Null, or a pointer to null, is ignored, and so is a null name
 * among the first `count`.
 */
void sched_utl_free_extra_job_infos(sched_h_t *handle, uint32_t count, char ***extras);

/* The same for tasks, to be released with sched_free_tasks. "Task.RunAsCredentials:" is refused. */
kesp_status_t sched_utl_parse_task_properties(sched_h_t *handle, const char *path, uint32_t *count,
                                              sched_task_properties_t **tasks);

typedef struct parse_state_t parse_state_t;

/* Takes a line's first word and the rest of it. */
typedef kesp_status_t (*parse_handler_t)(parse_state_t *state, const char *word, const char *rest);

typedef struct parse_tag_action_t {
  const char *tag;         /* matches a first word that begins with it, regardless of case */
  parse_handler_t handler; /* null: the line is ignored */
} parse_tag_action_t;

/* The keys of a job definition, in the order in which they are tried. */
extern const parse_tag_action_t top_tag_actions[];
extern const uint32_t num_top_tag_actions;

TBS_END_DECLS

#endif
