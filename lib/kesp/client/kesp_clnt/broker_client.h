// Making the RPC client of a shared handle. Callers hold kesp_call_lock.
#pragma once

#include "kesp_clnt.h"

namespace dorvik {

// Gives a handle that has its addresses a socket and a client without credentials. False after a reported failure.
bool open_broker_client(kesp_cached_handle_t &shared);

}  // namespace dorvik
