// The grammar of definitions. Each reader starts at the definition's first line, which is the current one.
#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/sched_utl_parse/reader.h"  // IWYU pragma: export
#include "sched_c_clnt.h"
#include "sched_utl_parse.h"

namespace dorvik {

// Reads a job into state.job, resolves its task and validates it.
kesp_status_t jparse_next_job(parse_state_t &state);

// Reads a task into state.task.
kesp_status_t tparse_next_task(parse_state_t &state);

// The handler of a job's schedule lines.
kesp_status_t jparse_add_schedule(parse_state_t *state, const char *word, const char *rest);

// A job or a task that a line refers to. A text that begins with a number is its id; any other is its name.
struct Reference {
  uint32_t &id;
  char (&name)[256];
  decltype(sched_job_is_id_str) &is_id;
  decltype(sched_job_id_from_str) &read_id;
  SchedMsg given_twice;
};

kesp_status_t jparse_reference(parse_state_t &state, const char *text, const Reference &reference);

// Reads a list of flag names with `read_mask`. One that sets no flag is refused.
kesp_status_t jparse_mask(const parse_state_t &state, const char *text, uint32_t (&read_mask)(const char *),
                          SchedMsg refusal, uint32_t &mask);

}  // namespace dorvik
