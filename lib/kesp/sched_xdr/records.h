// The routines of the scheduler's records, by type.
#pragma once
// A file that codes these records uses the routines below through templates, where nothing names them.
// IWYU pragma: always_keep

#include "credutl_client.h"
#include "lib/kesp/wire.h"
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"
#include "xdr_ez.h"

namespace dorvik {

// All of the scheduler's strings travel the same way.
inline bool_t xdr_sched_string(XDR *xdrs, char **text) { return xdr_ez_string8(xdrs, text, XDR_NO_LIMIT); }

DORVIK_WIRE_AS(char *, xdr_sched_string);
DORVIK_WIRE_AS(sched_h_t *, xdr_sched_h_t);
DORVIK_WIRE(credutl_auth_norvane_t);
DORVIK_WIRE(credutl_credentials_t);
DORVIK_WIRE(strutl_flag_item_t);
DORVIK_WIRE(tbs_acl_h_t);
DORVIK_WIRE(tbs_acl_generic_map_t);
DORVIK_WIRE(sched_job_h_t);
DORVIK_WIRE(sched_running_job_h_t);
DORVIK_WIRE(sched_sched_lifetime_t);
DORVIK_WIRE(sched_sched_start_times_t);
DORVIK_WIRE(sched_common_sched_t);
DORVIK_WIRE(sched_sched_monthly_day_kind_t);
DORVIK_WIRE(sched_monthly_sched_t);
DORVIK_WIRE(sched_weekly_sched_t);
DORVIK_WIRE(sched_daily_sched_t);
DORVIK_WIRE(sched_sequential_sched_t);
DORVIK_WIRE(sched_schedule_t);
DORVIK_WIRE(sched_running_job_status_t);
DORVIK_WIRE(sched_job_completion_info_t);
DORVIK_WIRE(sched_www_info_t);
DORVIK_WIRE(sched_notify_info_t);
DORVIK_WIRE(sched_job_utc_lifetime_t);
DORVIK_WIRE(sched_job_rw_properties_t);
DORVIK_WIRE(sched_job_properties_t);
DORVIK_WIRE(sched_job_utc_rw_props_t);
DORVIK_WIRE(sched_job_utc_props_t);
DORVIK_WIRE(sched_task_properties_t);

}  // namespace dorvik
