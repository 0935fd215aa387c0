// Guards for what scheduler operations hand out.
#pragma once

#include "platform/common/scope.h"
#include "sched_c_clnt.h"
#include "sched_xdr.h"

namespace dorvik {

// `Release` is the operation that takes a scheduler handle and a pointer to a T.
template <class T, auto Release>
class SchedulerResult {
 public:
  explicit SchedulerResult(sched_h_t *handle) : handle_(handle) {}
  DORVIK_NOT_COPYABLE(SchedulerResult);
  ~SchedulerResult() { Release(handle_, &value); }

  T value{};

 private:
  sched_h_t *handle_;
};

using JobHandle = SchedulerResult<sched_job_h_t, sched_job_free_handle>;
using JobProperties = SchedulerResult<sched_job_properties_t, sched_free_job_properties>;

}  // namespace dorvik
