#include <rpc/rpc.h>

#include "imsg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/wire.h"
#include "sched_clnt.h"
#include "sched_procedures.h"

using namespace dorvik;

namespace {

struct Stub {
  rpcproc_t procedure;
  xdrproc_t code_request;
  xdrproc_t code_reply;
  const char *operation;
  const char *no_client_text;
  const char *failure_text;

  clnt_stat call(void *request, CLIENT *client, void *reply, const timeval *timeout) const {
    if (client == nullptr) {
      sched_clnt_perror(nullptr, no_client_text);
      return RPC_FAILED;
    }
    const char *missing = request == nullptr   ? "Request"
                          : reply == nullptr   ? "Reply"
                          : timeout == nullptr ? "Timeout"
                                               : nullptr;
    if (missing != nullptr) {
      // Without an RPC error: none has happened, and the client's last one belongs to another call.
      print(IMSG_ERROR, "%s:%s=(nil)!\n", operation, missing);
      return RPC_FAILED;
    }
    const clnt_stat status = clnt_call(client, procedure, code_request, request, code_reply, reply, *timeout);
    if (status != RPC_SUCCESS) sched_clnt_perror(client, failure_text);
    return status;
  }
};

}  // namespace

#define DEFINE_STUB(operation, constant, number, arguments, results)                                          \
  clnt_stat operation##_V2(operation##_V2_over *request, CLIENT *client, operation##_V2_back *reply,          \
                           const timeval *timeout) {                                                          \
    const Stub stub{constant,   as_xdrproc(xdr_##operation##_V2_over), as_xdrproc(xdr_##operation##_V2_back), \
                    #operation, #operation ":Client Handle=(nil)!",    #operation "_V2"};                     \
    return stub.call(request, client, reply, timeout);                                                        \
  }

SCHED_PROCEDURES(DEFINE_STUB, SCHED_IGNORE_FIELD)
