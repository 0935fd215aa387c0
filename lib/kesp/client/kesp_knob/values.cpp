#include "lib/kesp/client/kesp_knob/values.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"
#include "lib/kesp/knob_catalogue.h"
#include "lib/kesp/messages/knob_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "strutl.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

const char *kesp_knob_type_spelling(kesp_knob_type_t type) {
  constexpr const char *kSpellings[] = {"boolean", "integer", "string"};
  return type < std::size(kSpellings) ? kSpellings[type] : "??unknown??";
}

template <class... Arguments>
kesp_status_t in_range_or(bool in_range, const kesp_knob_t &knob, KnobMsg complaint, Arguments... arguments) {
  if (in_range) return TBS_ST_OK;
  report_error(complaint, kesp_knob_fetch_name(knob), arguments...);
  return TBS_ST_INVALID;
}

kesp_status_t kesp_knob_p_range_check_boolean(const kesp_knob_t &knob) {
  return knob.values.range_checked ? require_type(knob, KESP_KNOB_BOOLEAN) : TBS_ST_OK;
}

kesp_status_t kesp_knob_p_range_check_integer(const kesp_knob_t &knob, int32_t value) {
  if (!knob.values.range_checked) return TBS_ST_OK;
  if (const kesp_status_t status = require_type(knob, KESP_KNOB_INTEGER)) return status;
  const int32_t bound1 = knob.values.bound1;
  const int32_t bound2 = knob.values.bound2;
  switch (knob.values.int_range_kind) {
    case IntRange::kNonzero:
      return in_range_or(value != 0, knob, KnobMsg::kMustBeNonzero, value);
    case IntRange::kNonNegative:
      return in_range_or(value >= 0, knob, KnobMsg::kMustNotBeNegative, value);
    case IntRange::kAtLeast:
      return in_range_or(value >= bound1, knob, KnobMsg::kMustBeAtLeast, bound1, value);
    case IntRange::kAtMost:
      return in_range_or(value <= bound1, knob, KnobMsg::kMustBeAtMost, bound1, value);
    case IntRange::kBetween:
      return in_range_or(value >= bound1 && value <= bound2, knob, KnobMsg::kMustBeBetween, bound1, bound2, value);
    default:
      return TBS_ST_FAILED;
  }
}

kesp_status_t kesp_knob_p_range_check_string(const kesp_knob_t &knob, const char *text) {
  if (!knob.values.range_checked) return TBS_ST_OK;
  if (const kesp_status_t status = require_type(knob, KESP_KNOB_STRING)) return status;
  if (knob.values.string_range_kind == StringRange::kFunction) return knob.values.check_fn(text);

  std::string_view rest = or_empty(knob.values.allowed_values);
  std::string_view allowed;
  do {
    allowed = next_token(rest, ",");
  } while (!allowed.empty() && !equal_ignoring_case(allowed, text));
  return in_range_or(!allowed.empty(), knob, KnobMsg::kMustBeOneOf, knob.values.allowed_values, text);
}

}  // namespace

namespace dorvik {

kesp_status_t require_type(const kesp_knob_t &knob, kesp_knob_type_t type) {
  return knob.values.value_type == type ? TBS_ST_OK : misused(knob, KnobMsg::kWrongType);
}

kesp_status_t refuse_value(const kesp_knob_t &knob, const char *text) {
  report_error(KnobMsg::kBadValue, text, kesp_knob_fetch_name(knob), kesp_knob_type_spelling(knob.values.value_type));
  return TBS_ST_INVALID;
}

kesp_status_t kesp_knob_p_value_spelling_to_boolean(const kesp_knob_t &knob, const char *text, int *value) {
  const std::optional<bool> truth = parse_boolean(text);
  if (!truth) return refuse_value(knob, text);
  deliver(value, *truth);
  return TBS_ST_OK;
}

kesp_status_t kesp_knob_p_value_spelling_to_integer(const kesp_knob_t &knob, const char *text, int32_t *value) {
  long number = 0;
  if (strutl_kstr_or_str_to_long(text, &number) != TBS_ST_OK || !std::in_range<int32_t>(number))
    return refuse_value(knob, text);
  deliver(value, static_cast<int32_t>(number));
  return TBS_ST_OK;
}

kesp_status_t check_spelling(const kesp_knob_t &knob, const char *text) {
  int32_t number = 0;
  switch (knob.values.value_type) {
    case KESP_KNOB_BOOLEAN:
      if (const kesp_status_t status = kesp_knob_p_value_spelling_to_boolean(knob, text, nullptr)) return status;
      return kesp_knob_p_range_check_boolean(knob);
    case KESP_KNOB_INTEGER:
      if (const kesp_status_t status = kesp_knob_p_value_spelling_to_integer(knob, text, &number)) return status;
      return kesp_knob_p_range_check_integer(knob, number);
    case KESP_KNOB_STRING:
      return kesp_knob_p_range_check_string(knob, text);
    default:
      return misused(knob, KnobMsg::kBadType, knob.values.value_type);
  }
}

}  // namespace dorvik

kesp_status_t kesp_knob_range_check_boolean(kesp_knob_id_t id) {
  return with_knob(id, kesp_knob_p_range_check_boolean);
}

kesp_status_t kesp_knob_range_check_integer(kesp_knob_id_t id, int32_t value) {
  return with_knob(id, [value](const kesp_knob_t &knob) { return kesp_knob_p_range_check_integer(knob, value); });
}

kesp_status_t kesp_knob_range_check_string(kesp_knob_id_t id, const char *value) {
  if (value == nullptr) return TBS_ST_INVALID;
  return with_knob(id, [value](const kesp_knob_t &knob) { return kesp_knob_p_range_check_string(knob, value); });
}
