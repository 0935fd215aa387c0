#include <rpc/rpc.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

kesp_status_t kesp_remote_build_request_hi(kesp_handle_t *handle, const char *name, uint32_t uid, uint32_t gid,
                                           int32_t *number1, int32_t *number2, time_t *time, int32_t *number3,
                                           char text1[KESP_REMOTE_BUILD_TEXT_SIZE],
                                           char text2[KESP_REMOTE_BUILD_TEXT_SIZE],
                                           char text3[KESP_REMOTE_BUILD_TEXT_SIZE]) {
  if (handle == nullptr || name == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  kesp_remote_build_hi_req_t request{.name = for_encoding(name), .uid = uid, .gid = gid};
  Reply<kesp_remote_build_hi_reply_t> reply;
  if (broker.send(KESP_PROC_REMOTE_BUILD_HI, request, reply) != RPC_SUCCESS) {
    char operation[240];
    std::snprintf(operation, sizeof operation, "%.200s: kesp_remote_build_hi", name);
    return broker.call_failed(operation);
  }

  deliver(number1, reply->number1);
  deliver(number2, reply->number2);
  deliver(time, reply->time);
  deliver(number3, reply->number3);
  for (const auto &[buffer, text] : {std::pair(text1, reply->text1), {text2, reply->text2}, {text3, reply->text3}}) {
    if (buffer != nullptr) copy_text(buffer, KESP_REMOTE_BUILD_TEXT_SIZE, text);
  }
  return reply.status();
}
