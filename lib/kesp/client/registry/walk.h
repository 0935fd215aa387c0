// The library's own use of the walk operations.
#pragma once

#include <span>

#include "lib/kesp/client/registry/entries.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/registry_records.h"

namespace dorvik {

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
  kesp_status_t collect(int32_t max) {
    int32_t count = 0;
    while (count == 0 && !over_) {
      const rgy_cursor_t before = cursor_ != nullptr ? *cursor_ : rgy_cursor_t{};
      if (const kesp_status_t status = fetch_(&cursor_, max, entries_ + collected_, &count)) return status;
      over_ = cursor_ == nullptr;
      const bool stuck = !over_ && cursor_->svr_cursor == before.svr_cursor && same_id(cursor_->id, before.id);
      if (count == 0 && stuck) return TBS_ST_FAILED;
    }
    collected_ += count;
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

 private:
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
};

inline auto walk_matching(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                          const char *value) {
  return Walk("rgy_findbystring_entry",
              [=](auto... rest) { return rgy_findbystring_entry(db, host, region, item, value, rest...); });
}

inline auto walk_matching(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                          const tbs_uuid_t *uuid) {
  return Walk("rgy_findbyuuid_entry",
              [=](auto... rest) { return rgy_findbyuuid_entry(db, host, region, item, uuid, rest...); });
}

inline auto walk_all(rgy_db_num_t db, const char *host) {
  return Walk("rgy_get_entry", [=](auto... rest) { return rgy_get_entry(db, host, nullptr, rest...); });
}

}  // namespace dorvik
