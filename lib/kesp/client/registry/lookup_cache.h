// Recent replies to look-ups by string and by uuid, for one binding and database. Callers hold registry_cache_lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/kesp/client/registry/item_list.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_uuid.h"

namespace dorvik {

// Where a walk stands on the server.
struct WalkPosition {
  rgy_svr_cursor_h_t cursor;
  rgy_id_t id;
};

// A reply to one fetch, still in text form.
struct Batch {
  WalkPosition next;
  int32_t count;
  EntryList elist;
};

// The item and the string or uuid that a look-up searches for.
struct LookupKey {
  rgy_item_num_t item;
  const char *string;
  const tbs_uuid_t *uuid;
};

struct Lookup {
  LookupKey key;
  const char *region;
  WalkPosition from;
  int32_t max;
};

struct rgy_rpc_cache_ent_t {
  timeval fill_time;
  std::optional<std::string> region;
  rgy_item_num_t item;
  int32_t max;
  WalkPosition from;
  Batch reply;
};

struct rgy_rpc_cache_t {
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  using Table = std::unordered_map<std::string, rgy_rpc_cache_ent_t, Hash, std::equal_to<>>;

  Table uuid_hash;
  Table string_hash;
  rgy_id_t svr_id{};  // of the reply saved last
  timeval last_fill{};
};

// The cache in a slot, made or replaced if need be. Null while caching is off, or when there is no storage.
rgy_rpc_cache_t *rgy_current_cache(rgy_rpc_cache_t *&slot);
void rgy_destroy_cache(rgy_rpc_cache_t *&slot);

// The saved reply that still answers a look-up, or null. It stays the cache's.
const Batch *rgy_rpc_cache_find(rgy_rpc_cache_t &cache, const Lookup &lookup);

// Saves the reply to a look-up that has just missed. Without storage it is dropped.
void rgy_rpc_cache_add(rgy_rpc_cache_t &cache, const Lookup &lookup, Batch reply);

void count_timestamp_flush();
void trace_cache_statistics();

}  // namespace dorvik
