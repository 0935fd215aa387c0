#include "lib/kesp/client/registry/entries.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/registry/bindings.h"
#include "lib/kesp/client/registry/item_list.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

using namespace dorvik;

namespace {

bool is_valid(const rgy_entry_t *entry) { return entry != nullptr && entry->check == RGY_ENTRY_CHECK; }

}  // namespace

namespace dorvik {

kesp_status_t rgy_delete_entries_loudly(int32_t count, rgy_entry_t **entries) {
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    if (const kesp_status_t status = rgy_delete_entry(&entries[i])) return report_failed("rgy_delete_entry", status);
  }
  return TBS_ST_OK;
}

kesp_status_t rgy_process_entry(const char *host, const rgy_id_t &id, uint32_t svr_handle, const char *text,
                                rgy_entry_t *&entry) {
  Stored<rgy_entry_t> record = make_stored<rgy_entry_t>();
  Stored<char> host_copy(stg_strdup(host));
  if (!record || !host_copy) return TBS_ST_NO_STORAGE;
  rgy_flex_entry_t items{};
  if (const kesp_status_t status = rgy_expand_flex_entry(text, &items)) return status;
  *record = {RGY_ENTRY_CHECK, host_copy.release(), id, svr_handle, items};
  entry = record.release();
  return TBS_ST_OK;
}

kesp_status_t create_entry(rgy_db_num_t db, const char *host, Entry &entry) {
  rgy_entry_t *created = nullptr;
  const kesp_status_t status = rgy_create_entry(db, host, &created);
  entry.reset(created);
  return status;
}

}  // namespace dorvik

kesp_status_t rgy_create_entry(rgy_db_num_t db, const char *host, rgy_entry_t **entry) {
  if (entry == nullptr) return TBS_ST_INVALID;
  *entry = nullptr;
  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle_or_default(host, KESP_CRED_CALLER, db)) return status;
  rgy_id_t id{};
  if (const kesp_status_t status = kesp_rgy_get_id(binding.rgy_kesp_handle(), db, RGY_WORD, &id)) {
    return report_trouble(binding.host(), status);
  }
  return rgy_process_entry(binding.host(), id, 0, "", *entry);
}

kesp_status_t rgy_delete_entry(rgy_entry_t **entry) {
  if (entry == nullptr || !is_valid(*entry)) return TBS_ST_INVALID;
  const Stored<rgy_entry_t> record(std::exchange(*entry, nullptr));
  rgy_destroy_flex_entry(&record->items);
  stg_free(record->host);
  return TBS_ST_OK;
}

kesp_status_t rgy_add_entry(rgy_db_num_t db, const rgy_entry_t *entry) {
  if (!is_valid(entry) || entry->host == nullptr) return TBS_ST_INVALID;
  char *text = nullptr;
  if (const kesp_status_t status = rgy_gather_flex_entry(&entry->items, &text)) return status;
  const Stored<char> owned_text(text);

  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle(entry->host, KESP_CRED_CALLER, db)) return status;
  const kesp_status_t status = kesp_rgy_add_entry(binding.rgy_kesp_handle(), db, RGY_WORD, &entry->id, text);
  if (status == TBS_ST_OK || status == TBS_ST_ID_TAKEN) return status;
  return status == TBS_ST_NO_ACCESS ? report_failed("rgy_add_entry", status) : report_trouble(entry->host, status);
}

kesp_status_t rgy_remove_entry(rgy_db_num_t db, const rgy_entry_t *entry) {
  if (!is_valid(entry) || entry->host == nullptr) return TBS_ST_INVALID;
  Binding binding;
  if (const kesp_status_t status = binding.rgy_bind_handle(entry->host, KESP_CRED_CALLER, db)) return status;
  const kesp_status_t status =
      kesp_rgy_remove_entry(binding.rgy_kesp_handle(), db, RGY_WORD, &entry->id, &entry->svr_handle);
  return status == TBS_ST_OK ? status : report_trouble(entry->host, status);
}

kesp_status_t rgy_get_item_from_entry(const rgy_entry_t *entry, int32_t index, size_t key_size, char *key,
                                      size_t value_size, char *value) {
  if (!is_valid(entry) || key == nullptr || value == nullptr) return TBS_ST_INVALID;
  if (index < 0 || index >= entry->items.count) return TBS_ST_NOT_FOUND;
  const rgy_item_t &item = entry->items.items[index];
  if (std::strlen(item.key) >= key_size || std::strlen(item.value) >= value_size) return TBS_ST_INVALID;
  copy_text(key, key_size, item.key);
  copy_text(value, value_size, item.value);
  return TBS_ST_OK;
}

kesp_status_t rgy_getstring_from_entry_const(const rgy_entry_t *entry, rgy_item_num_t item, const char **value) {
  if (!is_valid(entry) || value == nullptr) return TBS_ST_INVALID;
  const rgy_item_t *found = rgy_find_item(&entry->items, registry_item_name(item));
  if (found == nullptr) return TBS_ST_NOT_FOUND;
  *value = found->value;
  return TBS_ST_OK;
}

kesp_status_t rgy_getstring_from_entry(const rgy_entry_t *entry, rgy_item_num_t item, size_t size, char *buffer) {
  if (buffer == nullptr) return TBS_ST_INVALID;
  const char *value = nullptr;
  if (const kesp_status_t status = rgy_getstring_from_entry_const(entry, item, &value)) return status;
  return copy_text(buffer, size, value) ? TBS_ST_OK : TBS_ST_INVALID;
}

kesp_status_t rgy_getuuid_from_entry(const rgy_entry_t *entry, rgy_item_num_t item, tbs_uuid_t *uuid) {
  if (uuid == nullptr) return TBS_ST_INVALID;
  const char *value = nullptr;
  if (const kesp_status_t status = rgy_getstring_from_entry_const(entry, item, &value)) return status;
  return tbs_str_to_uuid(value, uuid);
}

kesp_status_t rgy_getuuid_from_entry_fast(const rgy_entry_t *entry, rgy_item_num_t item, tbs_uuid_t *uuid) {
  return rgy_getuuid_from_entry(entry, item, uuid);
}

kesp_status_t rgy_setstring_in_entry(rgy_entry_t *entry, rgy_item_num_t item, const char *value) {
  // An item without a key would read back as a part of its neighbour's value.
  const char *key = registry_item_name(item);
  if (!is_valid(entry) || is_empty(key) || value == nullptr || std::strlen(value) > RGY_MAX_VALUE)
    return TBS_ST_INVALID;
  if (const kesp_status_t status = rgy_validate_string(value)) return status;

  rgy_item_t *existing = rgy_find_item(&entry->items, key);
  if (existing == nullptr) return append_item(entry->items, key, value) ? TBS_ST_OK : TBS_ST_NO_STORAGE;
  char *copy = stg_strdup(value);
  if (copy == nullptr) return TBS_ST_NO_STORAGE;
  stg_free(std::exchange(existing->value, copy));
  return TBS_ST_OK;
}

kesp_status_t rgy_setuuid_in_entry(rgy_entry_t *entry, rgy_item_num_t item, const tbs_uuid_t *uuid) {
  char text[TBS_UUID_STR_SIZE];
  return rgy_setstring_in_entry(entry, item, tbs_uuid_to_str(uuid, text));
}
