/*
 * Answers look-ups by string or by uuid, and removes the entries that match. Each public function
 * checks its key, opens a walk with walk_matching and collects entries through it. The rgy_getinfo
 * functions copy several texts from the first entry with rgy_extract_info; the single-item getters
 * share read_first and differ in the reader they pass. The removals alone go on until the walk is
 * over.
 */
#include <cstddef>

#include "kesp_base.h"
#include "lib/kesp/client/registry/walk.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

using namespace dorvik;

namespace {

// Copies up to three texts. A size of 0 or a null buffer means that the text is not wanted. The
// first failure ends the work, and buffers filled before it keep their contents.
kesp_status_t rgy_extract_info(const rgy_entry_t *entry, size_t hostname_size, char *hostname, size_t local_size,
                               char *local_path, size_t global_size, char *global_path) {
  const struct {
    rgy_item_num_t item;
    size_t size;
    char *buffer;
  } wanted[] = {
      {RGY_ITEM_HOSTNAME, hostname_size, hostname},
      {RGY_ITEM_LOCAL_PATH, local_size, local_path},
      {RGY_ITEM_GLOBAL_PATH, global_size, global_path},
  };
  for (const auto &[item, size, buffer] : wanted) {
    if (size == 0 || buffer == nullptr) continue;
    if (const kesp_status_t status = rgy_getstring_from_entry(entry, item, size, buffer)) {
      return report_failed("rgy_getstring_from_entry", status);
    }
  }
  return TBS_ST_OK;
}

// How a look-up learns whether a second entry matches.
enum class Asking { kOneByOne, kTwoAtOnce };

// Reads the first matching entry with `read`.
template <class Fetch, class Read>
kesp_status_t read_first(Walk<Fetch> &&walk, Asking asking, int *multiple, Read read) {
  // Cleared first, so that a failed or empty look-up does not leave an old value behind.
  deliver(multiple, 0);
  // Both ways aim at two entries, one to read and one to show that there are more. One by one, no
  // discard comes between the two steps, so entries() can hold both.
  if (walk.collect_loudly(asking == Asking::kTwoAtOnce ? 2 : 1) != TBS_ST_OK) return TBS_ST_FAILED;
  // A failure here fails the whole look-up, even though the first entry has already come.
  if (asking == Asking::kOneByOne && walk.collect_loudly(1) != TBS_ST_OK) return TBS_ST_FAILED;
  if (walk.entries().empty()) return TBS_ST_NOT_FOUND;
  // Several matches are not an error: the first is read and `multiple` becomes 1. The reader's own
  // status goes to the caller.
  deliver(multiple, walk.entries().size() > 1);
  return read(walk.entries()[0]);
}

// The lambda holds the caller's pointer, not a buffer of its own. It runs only when an entry was
// found, so on TBS_ST_NOT_FOUND the buffer is left as it was.
auto string_reader(rgy_item_num_t item, size_t size, char *buffer) {
  return [=](const rgy_entry_t *entry) { return rgy_getstring_from_entry(entry, item, size, buffer); };
}

auto uuid_reader(rgy_item_num_t item, tbs_uuid_t *uuid) {
  return [=](const rgy_entry_t *entry) { return rgy_getuuid_from_entry_fast(entry, item, uuid); };
}

template <class Fetch>
kesp_status_t rgy_remove_and_delete_entries(Walk<Fetch> &&walk, rgy_db_num_t db) {
  // Stays so when nothing matches. After that it holds the status of the latest removal, so
  // success means that at least one entry was removed and none failed.
  kesp_status_t outcome = TBS_ST_NOT_FOUND;
  while (!walk.over()) {
    // Works in rounds of at most kCapacity entries. The failure is returned as it is, not turned
    // into TBS_ST_FAILED as in read_first.
    if (const kesp_status_t status = walk.collect_loudly(Walk<Fetch>::kCapacity)) return status;
    for (const rgy_entry_t *entry : walk.entries()) {
      outcome = rgy_remove_entry(db, entry);
      // Stops at the first failure; entries removed before it stay removed, in this round and in
      // earlier ones.
      if (outcome != TBS_ST_OK) return report_failed("rgy_remove_entry", outcome);
    }
    // Without this the next round would meet the entries just removed again.
    walk.discard();
  }
  return outcome;
}

}  // namespace

kesp_status_t rgy_getinfo_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const char *value, size_t hostname_size, char *hostname, size_t local_size,
                                    char *local_path, size_t global_size, char *global_path) {
  if (value == nullptr) return TBS_ST_INVALID;
  auto walk = walk_matching(db, host, region, item, value);
  // A failure to collect becomes TBS_ST_FAILED here, while rgy_getinfo_by_uuid hands on the status
  // itself.
  if (walk.collect_loudly(1) != TBS_ST_OK) return TBS_ST_FAILED;
  if (walk.over()) return TBS_ST_NOT_FOUND;
  return rgy_extract_info(walk.entries()[0], hostname_size, hostname, local_size, local_path, global_size, global_path);
}

kesp_status_t rgy_getinfo_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                  const tbs_uuid_t *uuid, size_t hostname_size, char *hostname, size_t local_size,
                                  char *local_path, size_t global_size, char *global_path, size_t mount_size,
                                  char *mount_options) {
  if (uuid == nullptr) return TBS_ST_INVALID;
  auto walk = walk_matching(db, host, region, item, uuid);
  if (const kesp_status_t status = walk.collect_loudly(1)) return status;
  if (walk.over()) return TBS_ST_NOT_FOUND;
  const rgy_entry_t *entry = walk.entries()[0];
  const kesp_status_t status =
      rgy_extract_info(entry, hostname_size, hostname, local_size, local_path, global_size, global_path);
  // The mount options are read only once the other three texts have succeeded. Here a null buffer
  // alone means not wanted; a size of 0 is passed on.
  if (status != TBS_ST_OK || mount_options == nullptr) return status;
  return rgy_getstring_from_entry(entry, RGY_ITEM_MOUNT_OPTIONS, mount_size, mount_options);
}

kesp_status_t rgy_getstring_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                      const char *value, rgy_item_num_t want_item, size_t size, char *buffer,
                                      int *multiple) {
  // `multiple` is not among the arguments that must be given. When this check fails it is not even
  // cleared.
  if (!all_given(value, buffer)) return TBS_ST_INVALID;
  return read_first(walk_matching(db, host, region, item, value), Asking::kOneByOne, multiple,
                    string_reader(want_item, size, buffer));
}

kesp_status_t rgy_getstring_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const tbs_uuid_t *uuid, rgy_item_num_t want_item, size_t size, char *buffer,
                                    int *multiple) {
  if (!all_given(uuid, buffer)) return TBS_ST_INVALID;
  // The one getter that asks for both entries in a single step; the other three take two steps of
  // one.
  return read_first(walk_matching(db, host, region, item, uuid), Asking::kTwoAtOnce, multiple,
                    string_reader(want_item, size, buffer));
}

kesp_status_t rgy_getuuid_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const char *value, rgy_item_num_t want_item, tbs_uuid_t *result, int *multiple) {
  if (!all_given(value, result)) return TBS_ST_INVALID;
  return read_first(walk_matching(db, host, region, item, value), Asking::kOneByOne, multiple,
                    uuid_reader(want_item, result));
}

kesp_status_t rgy_getuuid_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                  const tbs_uuid_t *uuid, rgy_item_num_t want_item, tbs_uuid_t *result, int *multiple) {
  // Two different uuids: `uuid` is searched for under `item`, and `result` receives the one stored
  // under `want_item`.
  if (!all_given(uuid, result)) return TBS_ST_INVALID;
  return read_first(walk_matching(db, host, region, item, uuid), Asking::kOneByOne, multiple,
                    uuid_reader(want_item, result));
}

kesp_status_t rgy_remove_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const char *value) {
  if (value == nullptr) return TBS_ST_INVALID;
  // The database is given twice because the walk only finds the entries; each is then removed from
  // `db` by a call of its own.
  return rgy_remove_and_delete_entries(walk_matching(db, host, region, item, value), db);
}

kesp_status_t rgy_remove_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                 const tbs_uuid_t *uuid) {
  // Refused before a walk exists, so a missing key cannot start a removal.
  if (uuid == nullptr) return TBS_ST_INVALID;
  return rgy_remove_and_delete_entries(walk_matching(db, host, region, item, uuid), db);
}
