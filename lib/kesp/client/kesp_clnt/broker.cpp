#include "lib/kesp/client/kesp_clnt/broker.h"

#include <cstdio>

#include "ks_rpc.h"

namespace dorvik {

kesp_status_t BrokerRef::call_failed(const char *operation) const {
  char text[256];
  std::snprintf(text, sizeof text, "%s call failed", operation);
  ks_clnt_perror(shared().clnt, text);
  return TBS_ST_RPC_FAILED;
}

kesp_status_t quiet_call_status(clnt_stat failure) {
  if (failure == RPC_TIMEDOUT) return TBS_ST_RPC_FAILED;
  return failure == RPC_PROCUNAVAIL ? TBS_ST_MISMATCH : TBS_ST_FAILED;
}

}  // namespace dorvik
