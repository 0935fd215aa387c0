// A mix of the library's operations against a TestHost, for the stress test and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "clnt_timezone.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "kesp_knob.h"
#include "registry.h"
#include "registry_xdr.h"
#include "sched_c_clnt.h"
#include "sched_utl_parse.h"  // IWYU pragma: export
#include "sched_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/test_host.h"
#include "xdr_kesp.h"

namespace dorvik::test {

// The number's bytes begin the uuid and its decimal text is the tag, so different numbers give
// different entries, and look_up_view() finds one by the same number.
inline kesp_status_t register_view(uint32_t number) {
  tbs_uuid_t uuid{};
  std::memcpy(uuid.bytes, &number, sizeof number);
  return rgy_add_view_object(nullptr, std::to_string(number).c_str(), &uuid, "host", "/view", 0, nullptr);
}

inline kesp_status_t look_up_view(uint32_t number) {
  char path[64];
  return rgy_getstring_by_string(RGY_DB_VIEW_OBJECT, nullptr, nullptr, RGY_ITEM_OWNER, std::to_string(number).c_str(),
                                 RGY_ITEM_LOCAL_PATH, sizeof path, path, nullptr);
}

// Values stay within 0 to 999: 12345 stores 345. The value read back is not compared, only the
// status counts.
inline kesp_status_t change_and_read_setting(uint32_t number) {
  constexpr kesp_knob_id_t kSetting = KESP_KNOB_TV_KELB_IMPORT_RETRY_FREQUENCY;
  const kesp_status_t status =
      kesp_knoblet_set_integer(kSetting, knoblet_site_replication, nullptr, static_cast<int32_t>(number % 1000));
  int32_t value = 0;
  return status != TBS_ST_OK ? status : kesp_knob_get_integer(kSetting, nullptr, &value);
}

inline kesp_status_t describe_host() {
  clnt_hostinfo_t info{};
  const kesp_status_t status = kesp_hostinfo(TestHost::kName, &info);
  // Freed before the status is looked at, so both outcomes pass through here.
  kesp_hostinfo_free(&info);
  clnt_tz_info_t zone{};
  clnt_tz_info_t *place = &zone;
  return status != TBS_ST_OK ? status : kesp_tzinfo(2031, TestHost::kName, &place);
}

// On a handle of its own.
inline kesp_status_t create_job(uint32_t number, bool keep) {
  sched_h_t *scheduler = nullptr;
  if (const kesp_status_t status = sched_get_handle(TestHost::kName, &scheduler)) return status;
  // The properties only point at this text, so it has to live until the job is created.
  std::string name = std::to_string(number);
  const sched_job_rw_properties_t settable{
      .name = name.data(), .schedule = {SCHED_SEQUENTIAL}, .task_id = TestScheduler::kScrub};
  sched_job_h_t job = nullptr;
  // This status alone is returned; the results of reading and deleting the job are dropped.
  const kesp_status_t status = sched_job_create(scheduler, &settable, &job, nullptr);
  if (status == TBS_ST_OK) sched_job_get_properties(scheduler, job, nullptr);
  // Without keep the job goes again, so repeated calls do not fill the scheduler.
  if (status == TBS_ST_OK && !keep) sched_job_delete(scheduler, &job, 1);
  // Reached whether or not creation succeeded. The job's handle goes first, since freeing it takes
  // the scheduler's.
  sched_job_free_handle(scheduler, &job);
  sched_free_handle(&scheduler);
  return status;
}

}  // namespace dorvik::test
