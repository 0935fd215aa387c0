/*
 * Keeps replies to registry fetches in two hash tables, one keyed by string and one by uuid, and
 * hands them out while they are fresh. A caller gets the cache from rgy_current_cache, asks
 * rgy_rpc_cache_find, and after a miss saves the server's reply with rgy_rpc_cache_add. A table
 * holds one reply for a key; item, region, position and maximum are compared only after the key is
 * found. The identifier and time of the reply saved last are kept for the whole cache and decide
 * whether older entries still hold.
 */
#include "lib/kesp/client/registry/lookup_cache.h"

#include <sys/time.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "date.h"
#include "imsg.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/messages/registry_msg.h"
#include "lib/kesp/registry_records.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "vnthread.h"

using namespace dorvik;

// Both in seconds: the first limits one entry, the second the whole cache since its last saved
// reply.
constinit uint32_t rgy_cache_ent_lifetime = 5;
constinit uint32_t rgy_cache_idle_lifetime = 60;

namespace {

// Kept apart for string and uuid keys. Each miss is counted once more under `fills` or `repl`, so
// `misses` is the sum of those two.
struct Counters {
  long hits;
  long misses;
  long fills;     // the key was absent
  long timo;      // too old
  long dtm;       // saved for another position
  long itemcoll;  // saved for another item
  long repl;      // removed as stale
  long svrdtm;    // the server's identifier has changed since
  long dtmsave;   // kept fresh by a later reply
};

constinit struct {
  Counters strings;
  Counters uuids;
  long idleflush;
  long tsflush;
} rgy_rpc_stats{};

constinit int rgy_cache_enabled = 1;
constinit timeval state_change_time{};  // when caching was last switched off

timeval current_time() {
  timeval now{};
  date_get_timeval(&now);
  return now;
}

// Nothing stays fresh across a clock that was set back, or across a moment at which caching was switched off.
bool is_fresh(const timeval &filled, const timeval &now, uint32_t lifetime) {
  // Fractions of a second are left out of the age: with a lifetime of 5, a reply filled at 100.0
  // is fresh at 105.9 and stale at 106.0. A reply filled at the very moment of the switch-off
  // counts as stale.
  return !timercmp(&now, &filled, <) && timercmp(&state_change_time, &filled, <) &&
         now.tv_sec - filled.tv_sec <= lifetime;
}

void rgy_init_cache(rgy_rpc_cache_t *&slot) {
  if (rgy_cache_enabled) slot = new (std::nothrow) rgy_rpc_cache_t;
}

rgy_rpc_cache_t::Table &table_for(rgy_rpc_cache_t &cache, const LookupKey &key) {
  return key.uuid != nullptr ? cache.uuid_hash : cache.string_hash;
}

// A uuid is keyed by its raw bytes, so both tables can share one type. The view borrows the
// caller's memory; a table makes its own copy on insertion.
std::string_view bytes_of(const LookupKey &key) {
  if (key.uuid == nullptr) return key.string;
  return {reinterpret_cast<const char *>(key.uuid->bytes), sizeof key.uuid->bytes};
}

// The first test that fails decides, and is counted.
bool rgy_rpc_cache_ent_valid(const rgy_rpc_cache_t &cache, rgy_rpc_cache_ent_t &entry, const Lookup &lookup,
                             Counters &counters) {
  const auto invalid = [](long &counter) {
    ++counter;
    return false;
  };
  // svr_id comes from the reply saved last, so a single reply with a new identifier makes stale
  // the entries saved under the old one, in both tables. This has to be tested first, because the
  // extension below relies on the identifiers being equal.
  if (!tbs_uuid_eq(&entry.reply.next.id.second, &cache.svr_id.second)) return invalid(counters.svrdtm);

  const timeval now = current_time();
  // With a lifetime of 5, an entry filled at 100 is too old at 107. If another reply was saved at
  // 104, the entry takes over that time and stands.
  if (!is_fresh(entry.fill_time, now, rgy_cache_ent_lifetime)) {
    if (!is_fresh(cache.last_fill, now, rgy_cache_ent_lifetime)) return invalid(counters.timo);
    // A recent reply with the same identifier shows that the database has not changed.
    entry.fill_time = cache.last_fill;
    ++counters.dtmsave;
  }

  // The tables hash the string or uuid alone, so the same text searched for under another item
  // lands on this entry.
  if (entry.item != lookup.key.item) return invalid(counters.itemcoll);
  if (!same_id(entry.from.id, lookup.from.id)) return invalid(counters.dtm);
  // No region matches only no region. A difference in region, cursor or maximum has no counter of
  // its own and shows up just in `repl` and `misses`.
  const bool same_region = lookup.region != nullptr ? entry.region == lookup.region : !entry.region;
  return entry.from.cursor == lookup.from.cursor && entry.max == lookup.max && same_region;
}

const char *rgy_get_keystr(rgy_item_num_t item) { return registry_item_name(item); }

constexpr char kNoRegion[] = "<NR>";

template <class... More>
void trace_lookup(RegistryMsg message, const Lookup &lookup, More... more) {
  if (!tracing(kRegistrySubsystem, 5)) return;
  const LookupKey &key = lookup.key;
  char uuid_text[TBS_UUID_STR_SIZE];
  report(IMSG_TRACE, message, key.uuid != nullptr ? "uuid" : "string", rgy_get_keystr(key.item),
         key.uuid != nullptr ? tbs_uuid_to_str(key.uuid, uuid_text) : key.string,
         lookup.region != nullptr ? lookup.region : kNoRegion, static_cast<unsigned long>(lookup.from.cursor),
         long{lookup.max}, more...);
}

}  // namespace

namespace dorvik {

constinit vnthread_mutex_t registry_cache_lock = VNTHREAD_MUTEX_INITIALIZER;

rgy_rpc_cache_t *rgy_current_cache(rgy_rpc_cache_t *&slot) {
  const DeferFaults defer;
  // Switching caching off makes last_fill stale, so the next call drops the old cache and, while
  // caching stays off, leaves the slot null.
  if (slot != nullptr && !is_fresh(slot->last_fill, current_time(), rgy_cache_idle_lifetime)) {
    rgy_destroy_cache(slot);
    ++rgy_rpc_stats.idleflush;
  }
  if (slot == nullptr) rgy_init_cache(slot);
  return slot;
}

void rgy_destroy_cache(rgy_rpc_cache_t *&slot) { delete std::exchange(slot, nullptr); }

const Batch *rgy_rpc_cache_find(rgy_rpc_cache_t &cache, const Lookup &lookup) {
  Counters &counters = lookup.key.uuid != nullptr ? rgy_rpc_stats.uuids : rgy_rpc_stats.strings;
  rgy_rpc_cache_t::Table &table = table_for(cache, lookup.key);
  const auto found = table.find(bytes_of(lookup.key));
  if (found == table.end()) {
    ++counters.fills;
    ++counters.misses;
    trace_lookup(RegistryMsg::kCacheMissing, lookup);
    return nullptr;
  }

  rgy_rpc_cache_ent_t &entry = found->second;
  if (rgy_rpc_cache_ent_valid(cache, entry, lookup, counters)) {
    ++counters.hits;
    trace_lookup(RegistryMsg::kCacheFound, lookup);
    // Points into the table. Later insertions do not move it, but it ends when the entry is erased
    // or the cache destroyed.
    return &entry.reply;
  }
  // Traced before the erase, since the values come from the entry itself.
  trace_lookup(RegistryMsg::kCacheStale, lookup, static_cast<unsigned long>(entry.from.cursor), long{entry.max},
               entry.region ? entry.region->c_str() : kNoRegion);
  const DeferFaults defer;
  // Frees the key for rgy_rpc_cache_add, which requires that it be absent.
  table.erase(found);
  ++counters.repl;
  ++counters.misses;
  return nullptr;
}

void rgy_rpc_cache_add(rgy_rpc_cache_t &cache, const Lookup &lookup, Batch reply) {
  if (!rgy_cache_enabled) return;
  const DeferFaults defer;
  // Even a reply that cannot be saved tells whether the older ones still hold.
  cache.svr_id = reply.next.id;
  // One time serves both the cache and the new entry. The identifier is read above because the
  // reply is moved away below.
  cache.last_fill = current_time();
  catch_no_storage([&] {
    rgy_rpc_cache_ent_t entry{cache.last_fill, std::nullopt, lookup.key.item,
                              lookup.max,      lookup.from,  std::move(reply)};
    if (lookup.region != nullptr) entry.region = lookup.region;
    // emplace does not replace an existing key, so adding without a preceding miss fails this
    // check.
    kRegistry.require(
        table_for(cache, lookup.key).emplace(bytes_of(lookup.key), std::move(entry)).second,
        lookup.key.uuid != nullptr
            ? "!hash_flen_enter(cache_p->uuid_hash, (u_char *)uuid_p, &hash_key_p, (void **)&ent_p)"
            : "!hash_str_enter(cache_p->string_hash, stg_strdup(string_p), &hash_key_p, (void **)&ent_p)");
    return TBS_ST_OK;
  });
}

void count_timestamp_flush() { ++rgy_rpc_stats.tsflush; }

void trace_cache_statistics() {
  if (!tracing(kRegistrySubsystem, 3)) return;
  // The message takes its numbers by position: nine for strings, nine for uuids, then the two
  // flush counts. This order differs from that of the fields.
  const auto in_print_order = [](const Counters &c) {
    return std::tuple(c.hits, c.misses, c.timo, c.dtm, c.svrdtm, c.dtmsave, c.itemcoll, c.fills, c.repl);
  };
  std::apply(
      [](auto... counts) {
        report(IMSG_TRACE, RegistryMsg::kCacheStats, counts..., rgy_rpc_stats.idleflush, rgy_rpc_stats.tsflush);
      },
      std::tuple_cat(in_print_order(rgy_rpc_stats.strings), in_print_order(rgy_rpc_stats.uuids)));
}

}  // namespace dorvik

// Returns the previous setting, so that a caller can restore it. The time noted when switching off
// outlasts switching on again: a reply saved at 100 stays stale after off at 101 and on at 102.
int rgy_cache_action(int on) {
  const Lock lock(registry_cache_lock);
  if (!on) state_change_time = current_time();
  return std::exchange(rgy_cache_enabled, on);
}
