#pragma once

#include <cstdint>
#include <memory>

#include "kesp_base.h"
#include "registry.h"
#include "registry_xdr.h"

namespace dorvik {

// Deletes the entries that are not null and clears their slots. An invalid one is reported and ends that.
kesp_status_t rgy_delete_entries_loudly(int32_t count, rgy_entry_t **entries);

struct DeleteEntry {
  void operator()(rgy_entry_t *entry) const { rgy_delete_entries_loudly(1, &entry); }
};

using Entry = std::unique_ptr<rgy_entry_t, DeleteEntry>;

// Builds an entry from a server's record.
kesp_status_t rgy_process_entry(const char *host, const rgy_id_t &id, uint32_t svr_handle, const char *text,
                                rgy_entry_t *&entry);

// rgy_create_entry, into a guard.
kesp_status_t create_entry(rgy_db_num_t db, const char *host, Entry &entry);

// How often a new entry is made again because its identifier was taken.
inline constexpr int kMaxAddAttempts = 10;

}  // namespace dorvik
