// Reading a definition file: lines, one line of push-back, tags and values. Every failure has been reported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "tbs_product.h"
#include "tbs_status.h"

// Everything that one parse works on, so that a failure leaves nothing behind for the next.
struct parse_state_t {
  sched_h_t *handle;
  char path[TBS_PATH_SIZE];
  FILE *stream;
  bool pushed_back;
  char line[2000];  // a longer line arrives in pieces
  bool line_goes_on;
  int line_number;

  // The definition being read. The names are those of a task and of a followed job that were not given by id.
  char task_name[256];
  char follows_job_name[256];
  sched_job_properties_t job;
  sched_task_properties_t task;
  sched_notify_info_t jparse_ni;
  sched_common_sched_t *jparse_sched_commonp;
};

namespace dorvik {

inline constexpr Module kParser{kSchedSubsystem, "lib/kesp/sched_utl_parse"};

// Releases what the definition being read holds, and starts an empty one.
void parse_clear_definition(parse_state_t &state);

void parse_free_state(parse_state_t *state);
using ParseState = std::unique_ptr<parse_state_t, ReleaseWith<parse_free_state>>;

kesp_status_t parse_new_state(sched_h_t *handle, const char *path, ParseState &state);

// Refuses the current line.
template <class... Arguments>
kesp_status_t syntax_error(const parse_state_t &state, SchedMsg message, Arguments... arguments) {
  report_error(SchedMsg::kSyntaxError, state.line_number);
  report_error(message, arguments...);
  return TBS_ST_FAILED;
}

// Whether blank lines and comments are passed over.
enum class Lines { kSkipping, kVerbatim };

// With `eof_allowed`, the end of the file is TBS_ST_NOT_FOUND and no failure.
kesp_status_t parse_next_line(parse_state_t &state, Lines lines, bool eof_allowed = false);
kesp_status_t parse_unget_cur_line(parse_state_t &state);

// Handles the current line, or the next, when its first word is `tag`. An optional line that is not is pushed back.
enum class Presence { kRequired, kOptional };
kesp_status_t parse_cur_match(parse_state_t &state, Presence presence, const char *tag,
                              parse_handler_t handler = nullptr);
kesp_status_t parse_next_match(parse_state_t &state, Presence presence, const char *tag,
                               parse_handler_t handler = nullptr);

// Requires the lines of a block in their order, beginning with the current line.
kesp_status_t parse_sequence(parse_state_t &state, std::initializer_list<parse_tag_action_t> sequence);

// Handles the next line by the first row that matches it; the tag "*" matches any.
using TagTable = std::span<const parse_tag_action_t>;
kesp_status_t parse_next_match_set(parse_state_t &state, Lines lines, TagTable table);

// The same for all lines up to one that begins with `end_tag`, which is consumed.
kesp_status_t parse_next_match_set_until(parse_state_t &state, Lines lines, TagTable table, const char *end_tag);

// The rest of a line that may be longer than the buffer, with all its further pieces.
kesp_status_t parse_get_whole_rest(parse_state_t &state, const char *rest, std::string &whole);

// Values. Each takes the rest of a line.
kesp_status_t parse_get_date(const parse_state_t &state, const char *text, time_t &date);
kesp_status_t parse_get_hms(const parse_state_t &state, const char *text, uint32_t &seconds);
kesp_status_t parse_get_bool(const parse_state_t &state, const char *text, int32_t &truth);

// A part of a line as a text of its own.
struct LineText {
  LineText() = default;
  explicit LineText(std::string_view part) { copy_text(text, part); }
  char text[sizeof parse_state_t::line];
};

// Takes white space off both ends, and then enclosing double quotes.
kesp_status_t parse_get_text(const parse_state_t &state, const char *text, LineText &unquoted);

// The same, into a heap block that replaces the one in `field`.
kesp_status_t parse_store_text(const parse_state_t &state, const char *text, char *&field);

}  // namespace dorvik
