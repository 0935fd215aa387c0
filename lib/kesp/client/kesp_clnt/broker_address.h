// Where the broker of a host listens. Callers hold kesp_call_lock.
#pragma once

#include <netdb.h>

#include <memory>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"

namespace dorvik {

using AddressList = std::unique_ptr<addrinfo, ReleaseWith<freeaddrinfo>>;

// The name by which an acquisition knows `host`: the host's own name for null or ""; null when that cannot be had.
const char *broker_host_name(const char *host, bool quiet);

// The addresses of a host, without ports.
kesp_status_t resolve_broker_host(const char *name, bool quiet, kesp_server_addr_t &addresses);

}  // namespace dorvik
