// The process-wide cache of shared broker handles. Callers hold kesp_call_lock and defer faults.
//
// A handle is on the idle list exactly when it is in the hash table and nobody refers to it.
#pragma once

#include <cstdint>

#include "kesp_clnt.h"

namespace dorvik {

// Generic-service handles are kept apart, by program: their flag and their local port must not reach other callers.
struct HandleKey {
  const char *host;
  int32_t protocol;
  int32_t cred_mode;
  bool generic = false;
  uint32_t generic_prog = 0;
};

inline constexpr int32_t kNotCached = -1;

int32_t kesp_hash_name_and_proto(const char *host, int32_t protocol);

// The cached handle for a key, with a new reference; null when there is none.
kesp_cached_handle_t *kesp_get_shared_handle_from_cache(const HandleKey &key, int32_t bucket);

void kesp_enter_shared_handle(kesp_cached_handle_t *shared, int32_t bucket);

// Takes a handle that is not idle out of the cache, and destroys it unless somebody still refers to it.
void kesp_release_handle(kesp_cached_handle_t *shared);

}  // namespace dorvik
