// The library's own use of the walk operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "kesp_base.h"
#include "lib/kesp/client/registry/entries.h"
#include "lib/kesp/client/registry/module.h"  // IWYU pragma: export
#include "lib/kesp/registry_records.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

namespace dorvik {

// What a fetch makes of an entry whose text is not in the registry's text form.
//
// A caller's own walk fails on it. The library's walks pass over it as over an entry that they do not look for: any
// tool can add such an entry, and none of the library's own is one.
enum class Malformed { kFails, kPassedOver };

// rgy_get_entry, rgy_findbystring_entry and rgy_findbyuuid_entry, with the choice.
kesp_status_t fetch_all(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                        rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries, int32_t *count);
kesp_status_t fetch_matching(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                             rgy_item_num_t item, const char *value, rgy_cursor_t **cursor, int32_t max,
                             rgy_entry_t **entries, int32_t *count);
kesp_status_t fetch_matching(Malformed malformed, rgy_db_num_t db, const char *host, const char *region,
                             rgy_item_num_t item, const tbs_uuid_t *uuid, rgy_cursor_t **cursor, int32_t max,
                             rgy_entry_t **entries, int32_t *count);

// A walk that owns its cursor and the entries that it has collected.
//
// `Fetch` is a walk operation with all arguments bound but the last four: cursor, max, entries and count.
template <class Fetch>
class Walk {
 public:
  static constexpr int32_t kCapacity = 20;

  Walk(const char *operation, Fetch fetch) : operation_(operation), fetch_(fetch) {}
  DORVIK_NOT_COPYABLE(Walk);

  ~Walk() {
    discard();
    rgy_close_cursor_loudly();
  }

  // Collects the next one to `max` entries, or reaches the end. An empty batch with an open cursor means "ask again".
  //
  // A server may skip through a large database in empty batches, so new positions are followed for as long as it
  // hands them out. A batch that leads back to a position of this walk, with entries or without, would only ever lead
  // round again, delivering what it has delivered before.
  kesp_status_t collect(int32_t max) {
    int32_t count = 0;
    while (count == 0 && !over_) {
      if (const kesp_status_t status = fetch_(&cursor_, max, entries_ + collected_, &count)) return status;
      collected_ += count;
      over_ = cursor_ == nullptr;
      if (over_) break;
      bool seen = false;
      if (const kesp_status_t status = remember_position(seen)) return status;
      if (seen) return TBS_ST_FAILED;
    }
    return TBS_ST_OK;
  }

  // The same, with a failure reported under the operation's name.
  kesp_status_t collect_loudly(int32_t max) {
    const kesp_status_t status = collect(max);
    return status == TBS_ST_OK ? status : report_failed(operation_, status);
  }

  bool over() const { return over_; }
  std::span<rgy_entry_t *const> entries() const { return {entries_, static_cast<size_t>(collected_)}; }
  void discard() { rgy_delete_entries_loudly(std::exchange(collected_, 0), entries_); }

  // Hands a collected entry over to the caller.
  Entry take(size_t index) { return Entry(std::exchange(entries_[index], nullptr)); }

 private:
  // Notes where the cursor stands; `seen` tells whether this walk has stood there before.
  kesp_status_t remember_position(bool &seen) {
    return catch_no_storage([&] {
      const auto &id = cursor_->id;
      seen =
          !positions_.emplace(cursor_->svr_cursor, std::string(reinterpret_cast<const char *>(&id), sizeof id)).second;
      return TBS_ST_OK;
    });
  }

  void rgy_close_cursor_loudly() {
    if (cursor_ == nullptr) return;
    if (const kesp_status_t status = rgy_close_cursor(&cursor_)) report_failed("rgy_close_cursor", status);
  }

  const char *operation_;
  Fetch fetch_;
  rgy_cursor_t *cursor_ = nullptr;
  rgy_entry_t *entries_[kCapacity] = {};
  int32_t collected_ = 0;
  bool over_ = false;
  std::set<std::pair<rgy_svr_cursor_h_t, std::string>> positions_;
};

inline auto walk_matching(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                          const char *value) {
  return Walk("rgy_findbystring_entry", [=](auto... rest) {
    return fetch_matching(Malformed::kPassedOver, db, host, region, item, value, rest...);
  });
}

inline auto walk_matching(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                          const tbs_uuid_t *uuid) {
  return Walk("rgy_findbyuuid_entry", [=](auto... rest) {
    return fetch_matching(Malformed::kPassedOver, db, host, region, item, uuid, rest...);
  });
}

inline auto walk_all(rgy_db_num_t db, const char *host) {
  return Walk("rgy_get_entry",
              [=](auto... rest) { return fetch_all(Malformed::kPassedOver, db, host, nullptr, rest...); });
}

}  // namespace dorvik
