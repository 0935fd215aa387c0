// The one shape of all scheduler operations: fill the request, call between the hooks, hand out results, release.
#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "sched_c_clnt.h"
#include "sched_clnt.h"
#include "sched_procedures.h"
#include "sched_xdr.h"
#include "tbs_status.h"

namespace dorvik {

// Procedure<Request> has the rest of a procedure's row.
template <class Request>
struct Procedure;

#define DORVIK_DESCRIBE_PROCEDURE(operation, constant, number, arguments, results) \
  template <>                                                                      \
  struct Procedure<operation##_V2_over> {                                          \
    using Back = operation##_V2_back;                                              \
    static constexpr uint32_t kNumber = constant;                                  \
    static constexpr auto kStub = operation##_V2;                                  \
    static constexpr XdrRoutine<Back> kCodeReply = xdr_##operation##_V2_back;      \
  };
SCHED_PROCEDURES(DORVIK_DESCRIBE_PROCEDURE, SCHED_IGNORE_FIELD)

// Makes its call when it is constructed, and releases whatever has not been taken from the reply when it goes.
template <class Request>
class SchedulerCall {
  using Back = typename Procedure<Request>::Back;

 public:
  // `request` comes with the arguments.
  SchedulerCall(sched_h_t *handle, Request request) : client_(sched_get_rpc_clnt(handle)) {
    // Without a handle there is no scheduler to ask.
    if (handle == nullptr) {
      status_ = TBS_ST_INVALID;
      return;
    }
    request.handle = handle;
    ScopeExit release_on_fault([this] { release(); });
    if (exchange(request)) {
      status_ = static_cast<kesp_status_t>(reply_.status);
    } else {
      // Nothing of a reply that arrived in part is handed out.
      release();
    }
    release_on_fault.dismiss();
  }
  DORVIK_NOT_COPYABLE(SchedulerCall);
  ~SchedulerCall() { release(); }

  // Moves a result to the caller, if the caller wants it and the reply has it.
  template <class T>
  SchedulerCall &take(T *Back::*result, T *place) {
    if (place != nullptr && reply_.*result != nullptr) *place = std::exchange(*(reply_.*result), T{});
    return *this;
  }

  // The count stays in the reply, which needs it to release a list that is not taken. A caller needs it too.
  template <class T>
  SchedulerCall &take_list(T **Back::*list, uint32_t *count, T **place) {
    if (reply_.count == nullptr) return *this;
    deliver(count, *reply_.count);
    deliver(place, nullptr);
    return count != nullptr ? take(list, place) : *this;
  }

  const Back &reply() const { return reply_; }
  kesp_status_t status() const { return status_; }

 private:
  bool exchange(Request &request) {
    constexpr uint32_t kNumber = Procedure<Request>::kNumber;
    if (sched_c_clnt_exit_before(kNumber, &request, &reply_, &status_) != 0) return false;
    for (;;) {
      ScopeExit unlock_on_fault(
          [&] { sched_c_clnt_exit_error(client_, kNumber, RPC_FAILED, &status_, sizeof status_); });
      const clnt_stat outcome = Procedure<Request>::kStub(&request, client_, &reply_, &sched_timeout);
      unlock_on_fault.dismiss();
      if (outcome == RPC_SUCCESS) return sched_c_clnt_exit_after(kNumber, &request, &reply_, &status_) == 0;
      // The connection has gone. The next acquisition is to find that out and replace it, however recent the contact.
      if (outcome == RPC_CANTSEND || outcome == RPC_CANTRECV) request.handle->kesp_handle->cached->last_contact = 0;
      if (sched_c_clnt_exit_error(client_, kNumber, outcome, &status_, sizeof status_) == SCHED_HOOK_GIVE_UP)
        return false;
      release();
    }
  }

  void release() {
    sched_free_result(client_, as_xdrproc(Procedure<Request>::kCodeReply), &reply_);
    reply_ = {};
  }

  CLIENT *client_;
  Back reply_{};
  kesp_status_t status_ = TBS_ST_RPC_FAILED;
};

}  // namespace dorvik
