// Value texts and range checks. Callers hold kesp_knob_lock. Every refusal is reported.
#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"

namespace dorvik {

kesp_status_t require_type(const kesp_knob_t &knob, kesp_knob_type_t type);

// Reports a text as no value of the setting's type, and returns TBS_ST_INVALID.
kesp_status_t refuse_value(const kesp_knob_t &knob, const char *text);

kesp_status_t kesp_knob_p_value_spelling_to_boolean(const kesp_knob_t &knob, const char *text, int *value);
kesp_status_t kesp_knob_p_value_spelling_to_integer(const kesp_knob_t &knob, const char *text, int32_t *value);

// Converts a text by the setting's type and checks the range of the value.
kesp_status_t check_spelling(const kesp_knob_t &knob, const char *text);

}  // namespace dorvik
