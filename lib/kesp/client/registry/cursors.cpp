#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/bindings.h"
#include "lib/kesp/client/registry/entries.h"
#include "lib/kesp/client/registry/item_list.h"
#include "lib/kesp/client/registry/lookup_cache.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/client/registry/walk.h"
#include "lib/kesp/client/registry_prop_local/hosts.h"
#include "lib/kesp/registry_records.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

using namespace dorvik;

namespace {

// Look-ups that find more are not repeated often enough to be worth their storage.
constexpr int32_t kMaxCachedEntries = 1;

kesp_status_t rgy_choose_hostname_for_cursor(rgy_cursor_t &cursor, const char *host) {
  if (cursor.host != nullptr)
    return host == nullptr || std::strcmp(host, cursor.host) == 0 ? TBS_ST_OK : TBS_ST_INVALID;
  if (host == nullptr) {
    if (const kesp_status_t status = rgy_load_svrloc(&host)) return status;
  }
  cursor.host = stg_strdup(host);
  return cursor.host != nullptr ? TBS_ST_OK : TBS_ST_NO_STORAGE;
}

// Builds all entries of a batch that are not passed over, or none.
kesp_status_t rgy_process_fetch_reply(const char *host, const Batch &batch, Malformed malformed, rgy_entry_t **entries,
                                      int32_t &built) {
  built = 0;
  const char *default_host = nullptr;
  if (const kesp_status_t status = rgy_load_svrloc(&default_host)) return status;
  for (const rgy_svr_entry_t &record : std::span(batch.elist.get(), static_cast<size_t>(batch.count))) {
    if (malformed == Malformed::kPassedOver && !is_text_form(record.text)) continue;
    if (const kesp_status_t status =
            rgy_process_entry(host, batch.next.id, record.handle, record.text, entries[built])) {
      rgy_delete_entries_loudly(std::exchange(built, 0), entries);
      return status;
    }
    ++built;
  }
  return TBS_ST_OK;
}

// One call of a walk, with the arguments that all walks have.
//
// A `Call` sends the walk's own procedure. It takes a broker handle and the five fetch arguments of registry_clnt.h.
struct Step {
  rgy_db_num_t db;
  const char *host;
  const char *region;
  rgy_cursor_t **place;
  int32_t max;
  int32_t *count;
  Malformed malformed = Malformed::kFails;
  bool may_be_unsupported = false;

  // A walk that delivers entries. With a key it goes through the lookup cache.
  template <class Call>
  kesp_status_t fetch_entries(rgy_entry_t **entries, Call call, std::optional<LookupKey> key = std::nullopt) const {
    if (entries == nullptr) return TBS_ST_INVALID;
    if (const kesp_status_t status = open(); status != TBS_ST_OK || *place == nullptr) return status;
    Binding binding;
    if (const kesp_status_t status = binding.rgy_bind_handle(cursor().host, KESP_CRED_ANONYMOUS, db)) return status;

    rgy_rpc_cache_t *cache = key ? binding.rgy_rpc_get_cache(db) : nullptr;
    const Lookup lookup{key.value_or(LookupKey{}), region, position(), max};
    const Batch *cached = cache != nullptr ? rgy_rpc_cache_find(*cache, lookup) : nullptr;
    Batch fetched{};
    if (cached == nullptr) {
      if (const kesp_status_t status = request(binding, call, fetched)) return status;
    }

    const Batch &batch = cached != nullptr ? *cached : fetched;
    int32_t built = 0;
    if (const kesp_status_t status = rgy_process_fetch_reply(cursor().host, batch, malformed, entries, built))
      return status;
    ScopeExit take_back_on_fault([entries, built] { rgy_delete_entries_loudly(built, entries); });
    if (cache != nullptr && cached == nullptr && fetched.count <= kMaxCachedEntries) {
      rgy_rpc_cache_add(*cache, lookup, {fetched.next, fetched.count, std::move(fetched.elist)});
    }
    take_back_on_fault.dismiss();
    return advance(batch.next, built);
  }

  // A walk that delivers the server's records.
  template <class Call>
  kesp_status_t fetch_records(rgy_svr_entry_t *elist, Call call) const {
    if (elist == nullptr) return TBS_ST_INVALID;
    if (const kesp_status_t status = open(); status != TBS_ST_OK || *place == nullptr) return status;
    Binding binding;
    if (const kesp_status_t status = binding.rgy_bind_handle(cursor().host, KESP_CRED_ANONYMOUS, db)) {
      return report_trouble(cursor().host, status);
    }
    Batch batch{};
    if (const kesp_status_t status = request(binding, call, batch)) return status;
    std::transform(batch.elist.get(), batch.elist.get() + batch.count, elist,
                   [](rgy_svr_entry_t &record) { return std::exchange(record, {}); });
    return advance(batch.next, batch.count);
  }

  rgy_cursor_t &cursor() const { return **place; }
  WalkPosition position() const { return {cursor().svr_cursor, cursor().id}; }

  // Leaves a cursor that is ready for a request, or none when the walk is over.
  kesp_status_t open() const {
    if (place == nullptr || count == nullptr || max < 1) return TBS_ST_INVALID;
    if (*place == nullptr) {
      *place = make_stored<rgy_cursor_t>().release();
      if (*place == nullptr) return TBS_ST_NO_STORAGE;
      cursor().check = RGY_CURSOR_CHECK;
    }
    if (cursor().done) return rgy_close_cursor(place);
    *count = 0;
    return rgy_choose_hostname_for_cursor(cursor(), host);
  }

  template <class Call>
  kesp_status_t request(const Binding &binding, Call call, Batch &batch) const {
    batch = {position(), 0, EntryList(rgy_elist_alloc(max), {max})};
    const kesp_status_t status = batch.elist ? call(binding.rgy_kesp_handle(), &batch.next.id, &batch.next.cursor, max,
                                                    batch.elist.get(), &batch.count)
                                             : TBS_ST_NO_STORAGE;
    if (status == TBS_ST_OK || (status == TBS_ST_MISMATCH && may_be_unsupported)) return status;
    return report_trouble(cursor().host, status);
  }

  // The cursor moves only once a batch has been delivered, so that a failed call can be repeated.
  kesp_status_t advance(const WalkPosition &next, int32_t delivered) const {
    *count = delivered;
    cursor().svr_cursor = next.cursor;
    cursor().id = next.id;
    cursor().done = next.cursor == 0;
    return cursor().done && delivered == 0 ? rgy_close_cursor(place) : TBS_ST_OK;
  }
};

auto get_all(rgy_db_num_t db, const char *region) {
  return [=](kesp_handle_t *handle, auto... fetch) {
    return kesp_rgy_get_entry(handle, db, RGY_WORD, or_empty(region), fetch...);
  };
}

}  // namespace

namespace dorvik {

kesp_status_t fetch_all(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                        rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries, int32_t *count) {
  return Step{db, host, region, cursor, max, count, malformed}.fetch_entries(entries, get_all(db, region));
}

kesp_status_t fetch_matching(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                             rgy_item_num_t item, const char *value, rgy_cursor_t **cursor, int32_t max,
                             rgy_entry_t **entries, int32_t *count) {
  if (value == nullptr) return TBS_ST_INVALID;
  const auto call = [=](kesp_handle_t *handle, auto... fetch) {
    return kesp_rgy_findbystring_entry(handle, db, RGY_WORD, or_empty(region), registry_item_name(item), value,
                                       fetch...);
  };
  return Step{db, host, region, cursor, max, count, malformed}.fetch_entries(entries, call,
                                                                             LookupKey{.item = item, .string = value});
}

kesp_status_t fetch_matching(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                             rgy_item_num_t item, const tbs_uuid_t *uuid, rgy_cursor_t **cursor, int32_t max,
                             rgy_entry_t **entries, int32_t *count) {
  if (uuid == nullptr) return TBS_ST_INVALID;
  const auto call = [=](kesp_handle_t *handle, auto... fetch) {
    return kesp_rgy_findbyuuid_entry(handle, db, RGY_WORD, or_empty(region), registry_item_name(item), uuid, fetch...);
  };
  return Step{db, host, region, cursor, max, count, malformed}.fetch_entries(entries, call,
                                                                             LookupKey{.item = item, .uuid = uuid});
}

}  // namespace dorvik

kesp_status_t rgy_get_entry(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor, int32_t max,
                            rgy_entry_t **entries, int32_t *count) {
  return fetch_all(Malformed::kFails, db, host, region, cursor, max, entries, count);
}

kesp_status_t rgy_get_entry_unexpanded(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor,
                                       int32_t max, rgy_svr_entry_t *elist, int32_t *count) {
  return Step{db, host, region, cursor, max, count}.fetch_records(elist, get_all(db, region));
}

kesp_status_t rgy_findbystring_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                     const char *value, rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries,
                                     int32_t *count) {
  return fetch_matching(Malformed::kFails, db, host, region, item, value, cursor, max, entries, count);
}

kesp_status_t rgy_findbyuuid_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const tbs_uuid_t *uuid, rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries,
                                   int32_t *count) {
  return fetch_matching(Malformed::kFails, db, host, region, item, uuid, cursor, max, entries, count);
}

kesp_status_t rgy_findbyattr_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const char *value, const char *value2, rgy_cursor_t **cursor, int32_t max,
                                   rgy_entry_t **entries, int32_t *count) {
  const auto call = [=](kesp_handle_t *handle, auto... fetch) {
    return kesp_rgy_findbyattr_entry(handle, db, RGY_WORD, or_empty(region), registry_item_name(item), or_empty(value),
                                     or_empty(value2), fetch...);
  };
  return Step{db, host, region, cursor, max, count}.fetch_entries(entries, call);
}

kesp_status_t rgy_get_pattern_entry(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor,
                                    const char *const *patterns, int32_t npatterns, int32_t max, rgy_entry_t **entries,
                                    int32_t *count) {
  if (!is_text_list(patterns, npatterns)) return TBS_ST_INVALID;
  const auto call = [=](kesp_handle_t *handle, rgy_id_t *id, rgy_svr_cursor_h_t *position, auto... fetch) {
    return kesp_rgy_get_pattern_entry(handle, db, RGY_WORD, or_empty(region), id, position, patterns, npatterns,
                                      fetch...);
  };
  return Step{db, host, region, cursor, max, count, Malformed::kFails, true}.fetch_entries(entries, call);
}

kesp_status_t rgy_close_cursor(rgy_cursor_t **cursor) {
  if (cursor == nullptr || *cursor == nullptr) return TBS_ST_INVALID;
  stg_free((*cursor)->host);
  stg_free(std::exchange(*cursor, nullptr));
  return TBS_ST_OK;
}
