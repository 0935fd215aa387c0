#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "sched_c_clnt.h"
#include "vnthread.h"

int sched_c_clnt_exit_before(uint32_t /*procedure*/, void * /*request*/, void * /*reply*/, kesp_status_t * /*result*/) {
  vnthread_mutex_lock(&kesp_call_lock);
  return 0;
}

int sched_c_clnt_exit_after(uint32_t /*procedure*/, void * /*request*/, void * /*reply*/, kesp_status_t * /*result*/) {
  vnthread_mutex_unlock(&kesp_call_lock);
  return 0;
}

int sched_c_clnt_exit_error(CLIENT * /*client*/, uint32_t /*procedure*/, clnt_stat /*failure*/,
                            kesp_status_t * /*result*/, size_t /*result_size*/) {
  vnthread_mutex_unlock(&kesp_call_lock);
  return SCHED_HOOK_GIVE_UP;
}
