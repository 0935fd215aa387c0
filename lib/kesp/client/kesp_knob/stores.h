// Where each scope keeps its value texts. Callers hold kesp_knob_lock.
//
// A read gives TBS_ST_NOT_FOUND when the scope has no value. Writing a null text removes the value.
#pragma once

#include <string>

#include "kesp_base.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"

namespace dorvik {

kesp_status_t kesp_knoblet_p_get_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host, std::string &text);
kesp_status_t kesp_knoblet_p_set_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host, const char *text);

kesp_status_t kesp_knoblet_p_get_host_value_as_string(const kesp_knob_t &knob, std::string &text);
kesp_status_t kesp_knoblet_p_set_host_value_as_string(const kesp_knob_t &knob, const char *text);

kesp_status_t kesp_knoblet_p_get_user_value_as_string(const kesp_knob_t &knob, std::string &text);

}  // namespace dorvik
