#include <rpc/rpc.h>

#include <cstdint>

#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/sched_xdr/records.h"
#include "lib/kesp/wire.h"
#include "sched_c_clnt.h"
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"

using namespace dorvik;

namespace {

template <class T>
void release(sched_h_t *handle, T *result, XdrRoutine<T> routine = Wire<T>::routine) {
  if (result == nullptr) return;
  release_through(handle != nullptr ? handle->kesp_handle : nullptr, routine, *result);
  *result = {};
}

template <class T>
struct List {
  uint32_t count;
  T *elements;

  static bool_t code(XDR *xdrs, List *list) { return code_fields(xdrs, ez_array(list->elements, list->count)); }
};

// False when there was none.
template <class T>
bool release_list(sched_h_t *handle, uint32_t count, T **place) {
  if (place == nullptr || *place == nullptr) return false;
  List<T> list{count, std::exchange(*place, nullptr)};
  release(handle, &list, List<T>::code);
  return true;
}

}  // namespace

void sched_free_jobs(sched_h_t *handle, uint32_t count, sched_job_properties_t **jobs) {
  release_list(handle, count, jobs);
}

void sched_free_tasks(sched_h_t *handle, uint32_t count, sched_task_properties_t **tasks) {
  release_list(handle, count, tasks);
}

void sched_free_app_perms(sched_h_t *handle, strutl_flag_item_t **perms, uint32_t count, tbs_acl_generic_map_t *map) {
  if (release_list(handle, count, perms)) release(handle, map);
}

void sched_job_free_handle(sched_h_t *handle, sched_job_h_t *job) { release(handle, job); }

void sched_rjob_free_handle(sched_h_t *handle, sched_running_job_h_t *rjob) { release(handle, rjob); }

void sched_free_job_properties(sched_h_t *handle, sched_job_properties_t *props) { release(handle, props); }

void sched_free_job_completion_info(sched_h_t *handle, sched_job_completion_info_t *info) { release(handle, info); }
