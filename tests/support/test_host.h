#pragma once

#include "clnt_timezone.h"
#include "tbs_status.h"
#include "tests/support/memory_registry.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {

// A whole host in a sandbox: a broker that answers for servers and for the host, the default registry, a scheduler.
struct TestHost {
  static constexpr char kName[] = "127.0.0.2";

  explicit TestHost(const Sandbox &sandbox) : broker(kName, sandbox.port()) {
    sandbox.write("host/rgy_hosts.conf", kName);
    broker.stop_recording();
    broker.serve(KESP_PROC_SERVER_IDLE, ok_reply());
    broker.serve(KESP_PROC_FIND_SERVER, ok_reply(0, uuid_of(0), "", 1, 1, 4711));
    broker.serve(KESP_PROC_HOSTINFO, ok_reply(1, kName, Words(9)));
    broker.serve(KESP_PROC_TZINFO, xdr_kesp_tz_info_req_t, [](const kesp_tz_info_req_t &request) {
      clnt_tz_info_t *zone = nullptr;
      if (clnt_tz_get_info(request.year, &zone) != CLNT_TZ_OK) return refusal(TBS_ST_INVALID);
      const Words reply = ok_reply(encode(xdr_clnt_tz_info_t, *zone));
      clnt_tz_free_info(&zone);
      return reply;
    });
  }

  TestBroker broker;
  TestRegistry registry{broker};
  TestScheduler scheduler{broker};
};

}  // namespace dorvik::test
