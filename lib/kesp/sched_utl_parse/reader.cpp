#include "lib/kesp/sched_utl_parse/reader.h"

#include <rpc/rpc.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "date.h"
#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_xdr/records.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "stg.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

constexpr std::string_view kAnyTag = "*";

struct SplitLine {
  char word[256];  // what a longer one leaves over begins the rest
  const char *rest;
};

SplitLine parse_split_cur_line(const parse_state_t &state) {
  SplitLine split;
  std::string_view rest = state.line;
  const std::string_view word = next_token(rest).substr(0, sizeof split.word - 1);
  copy_text(split.word, word);
  split.rest = word.empty() ? state.line : word.data() + word.size();
  return split;
}

bool begins_with_tag(std::string_view word, std::string_view tag) {
  return equal_ignoring_case(word.substr(0, tag.size()), tag);
}

kesp_status_t handle_line(parse_state_t &state, parse_handler_t handler, const SplitLine &line) {
  return handler != nullptr ? handler(&state, line.word, line.rest) : TBS_ST_OK;
}

std::optional<std::string_view> parse_strip_quotes(std::string_view text) {
  if (!take_prefix(text, "\"")) return text;
  if (!text.ends_with('"')) return std::nullopt;
  return text.substr(0, text.size() - 1);
}

LineText first_word(std::string_view text) { return LineText(next_token(text)); }

}  // namespace

void parse_clear_definition(parse_state_t &state) {
  xdr_free(as_xdrproc(xdr_sched_job_properties_t), &state.job);
  xdr_free(as_xdrproc(xdr_sched_task_properties_t), &state.task);
  xdr_free(as_xdrproc(xdr_sched_notify_info_t), &state.jparse_ni);
  state.job = {};
  state.task = {};
  state.jparse_ni = {};
  state.task_name[0] = '\0';
  state.follows_job_name[0] = '\0';
}

void parse_free_state(parse_state_t *state) {
  const Stored<parse_state_t> owned(state);
  const File stream(state->stream);
  parse_clear_definition(*state);
}

kesp_status_t parse_new_state(sched_h_t *handle, const char *path, ParseState &state) {
  state = ParseState(make_stored<parse_state_t>().release());
  if (!state) return kParser.no_storage();
  state->handle = handle;
  // A path that was cut would be another file.
  if (copy_text(state->path, path)) {
    state->stream = std::fopen(path, "re");
  } else {
    errno = ENAMETOOLONG;
  }
  return state->stream != nullptr ? TBS_ST_OK : report_file_error(TBS_CMSG_CANNOT_OPEN, path);
}

kesp_status_t parse_next_line(parse_state_t &state, Lines lines, bool eof_allowed) {
  if (std::exchange(state.pushed_back, false)) return TBS_ST_OK;
  while (std::fgets(state.line, sizeof state.line, state.stream) != nullptr) {
    state.line[std::strcspn(state.line, "\n")] = '\0';
    state.line_goes_on = std::strlen(state.line) == sizeof state.line - 1;
    ++state.line_number;
    const std::string_view contents = trimmed(state.line);
    if (lines == Lines::kVerbatim || !(contents.empty() || contents.starts_with('#'))) return TBS_ST_OK;
  }
  if (std::ferror(state.stream)) return report_file_error(TBS_CMSG_CANNOT_READ, state.path);
  return eof_allowed ? TBS_ST_NOT_FOUND : syntax_error(state, SchedMsg::kUnexpectedEof);
}

kesp_status_t parse_unget_cur_line(parse_state_t &state) {
  if (!std::exchange(state.pushed_back, true)) return TBS_ST_OK;
  kParser.log_internal_error(__LINE__, SchedMsg::kMultilevelUnget);
  return TBS_ST_FAILED;
}

kesp_status_t parse_cur_match(parse_state_t &state, Presence presence, const char *tag, parse_handler_t handler) {
  const SplitLine line = parse_split_cur_line(state);
  if (tag == kAnyTag || equal_ignoring_case(line.word, tag)) return handle_line(state, handler, line);
  return presence == Presence::kOptional ? parse_unget_cur_line(state)
                                         : syntax_error(state, SchedMsg::kExpectedTag, tag);
}

kesp_status_t parse_next_match(parse_state_t &state, Presence presence, const char *tag, parse_handler_t handler) {
  if (const kesp_status_t status = parse_next_line(state, Lines::kSkipping)) return status;
  return parse_cur_match(state, presence, tag, handler);
}

kesp_status_t parse_sequence(parse_state_t &state, std::initializer_list<parse_tag_action_t> sequence) {
  if (const kesp_status_t status = parse_unget_cur_line(state)) return status;
  for (const auto &[tag, handler] : sequence) {
    if (const kesp_status_t status = parse_next_match(state, Presence::kRequired, tag, handler)) return status;
  }
  return TBS_ST_OK;
}

kesp_status_t parse_next_match_set(parse_state_t &state, Lines lines, TagTable table) {
  if (const kesp_status_t status = parse_next_line(state, lines)) return status;
  const SplitLine line = parse_split_cur_line(state);
  for (const auto &[tag, handler] : table) {
    if (tag == kAnyTag || begins_with_tag(line.word, tag)) return handle_line(state, handler, line);
  }
  return syntax_error(state, SchedMsg::kExpectedTag, line.word);
}

kesp_status_t parse_next_match_set_until(parse_state_t &state, Lines lines, TagTable table, const char *end_tag) {
  for (;;) {
    if (const kesp_status_t status = parse_next_line(state, lines)) return status;
    if (begins_with_tag(parse_split_cur_line(state).word, end_tag)) return TBS_ST_OK;
    if (const kesp_status_t status = parse_unget_cur_line(state)) return status;
    if (const kesp_status_t status = parse_next_match_set(state, lines, table)) return status;
  }
}

kesp_status_t parse_get_whole_rest(parse_state_t &state, const char *rest, std::string &whole) {
  for (whole = rest; state.line_goes_on; whole += state.line) {
    if (const kesp_status_t status = parse_next_line(state, Lines::kVerbatim)) return status;
  }
  return TBS_ST_OK;
}

kesp_status_t parse_get_date(const parse_state_t &state, const char *text, time_t &date) {
  const LineText word = first_word(text);
  if (is_empty(word.text)) return syntax_error(state, SchedMsg::kMissingDate);
  // A date that cannot travel is better refused here, with its line, than as a failed call.
  const bool usable = date_str_to_time(word.text, &date) == TBS_ST_OK && std::in_range<int32_t>(date);
  return usable ? TBS_ST_OK : syntax_error(state, SchedMsg::kIllegalDate, word.text);
}

kesp_status_t parse_get_hms(const parse_state_t &state, const char *text, uint32_t &seconds) {
  constexpr struct {
    const char *before;
    uint32_t limit;
  } kParts[] = {{"", 24}, {":", 60}, {":", 60}};

  std::string_view rest = text;
  uint32_t total = 0;
  for (const auto &[before, limit] : kParts) {
    const bool separated = take_prefix(rest, before);
    rest = trimmed(rest);
    const uint32_t part = take_number<uint32_t>(rest).value_or(limit);
    if (!separated || part >= limit) return syntax_error(state, SchedMsg::kIllegalTime, text);
    total = total * 60 + part;
  }
  seconds = total;
  return TBS_ST_OK;
}

kesp_status_t parse_get_bool(const parse_state_t &state, const char *text, int32_t &truth) {
  const LineText word = first_word(text);
  if (is_empty(word.text)) return syntax_error(state, SchedMsg::kMissingBoolean);
  const std::optional<bool> read = parse_boolean(word.text);
  if (!read) return syntax_error(state, SchedMsg::kIllegalBoolean, word.text);
  truth = *read;
  return TBS_ST_OK;
}

kesp_status_t parse_get_text(const parse_state_t &state, const char *text, LineText &unquoted) {
  const std::optional<std::string_view> inner = parse_strip_quotes(trimmed(text));
  copy_text(unquoted.text, inner.value_or(""));
  return inner ? TBS_ST_OK : syntax_error(state, SchedMsg::kUnclosedQuote);
}

kesp_status_t parse_store_text(const parse_state_t &state, const char *text, char *&field) {
  LineText unquoted;
  if (const kesp_status_t status = parse_get_text(state, text, unquoted)) return status;
  stg_free(std::exchange(field, stg_strdup(unquoted.text)));
  return field != nullptr ? TBS_ST_OK : kParser.no_storage();
}

}  // namespace dorvik
