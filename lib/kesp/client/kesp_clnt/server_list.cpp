#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "llist.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

constexpr size_t kNameOffset = offsetof(kesp_server_entry_t, name);
static_assert(kNameOffset + KESP_SERVER_NAME_SIZE == KESP_MAX_SERVER_ENTRY_SIZE);

// The name runs on beyond the declared end of its entry.
const char *name_of(const kesp_server_entry_t &entry) { return reinterpret_cast<const char *>(&entry) + kNameOffset; }

struct Filter {
  int32_t program;
  int32_t version;
  int32_t third;
  int32_t port;
  const tbs_uuid_t *uuid;
  int32_t pid;
  const char *name;

  bool passes(const kesp_server_entry_t &entry) const {
    const auto is = [](auto number, int32_t wanted) {
      return wanted == KESP_ANY || static_cast<int32_t>(number) == wanted;
    };
    const auto has_port = [&](const kesp_server_port_t &slot) { return is(slot.port, port); };
    return is(entry.trait.prog, program) && is(entry.trait.vers, version) && is(entry.trait.third, third) &&
           (port == KESP_ANY || std::ranges::any_of(used_ports(entry.ports), has_port)) &&
           (uuid == nullptr || tbs_uuid_cmp(uuid, &entry.uuid) == 0) && is(entry.pid, pid) &&
           (name == nullptr || std::strcmp(name, name_of(entry)) == 0);
  }
};

bool append_copy(llist_d_t &list, const kesp_server_entry_t &entry) {
  constexpr size_t kEntryOffset = offsetof(kesp_server_list_elem_t, entry);
  void *block = stg_malloc(kEntryOffset + KESP_MAX_SERVER_ENTRY_SIZE);
  if (block == nullptr) return false;
  std::memcpy(static_cast<char *>(block) + kEntryOffset, &entry, KESP_SERVER_ENTRY_SIZE(entry.name_len));
  llist_d_insert(&list, &static_cast<kesp_server_list_elem_t *>(block)->link, block);
  return true;
}

kesp_status_t note(std::set<uint32_t> &cursors, uint32_t cursor) {
  return catch_no_storage([&] {
    cursors.insert(cursor);
    return TBS_ST_OK;
  });
}

}  // namespace

kesp_status_t kesp_list_servers(kesp_handle_t *handle, uint32_t cursor, size_t size, void *buffer,
                                uint32_t *next_cursor, size_t *stored, int *eof) {
  if (handle == nullptr || buffer == nullptr || next_cursor == nullptr || stored == nullptr || eof == nullptr)
    return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const BrokerRef broker(handle);
  const auto room = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  kesp_list_servers_req_t request{.cursor = cursor, .budget = std::min(room, KESP_MAX_CHUNK_SIZE)};
  Reply<kesp_list_servers_reply_t> reply(broker.speaks_v70() ? xdr_kesp_list_servers_v70_reply_t
                                                             : xdr_kesp_list_servers_reply_t);
  *reply = {.cursor = cursor, .size = room, .buf = static_cast<char *>(buffer)};
  const ScopeExit keep_callers_buffer([&reply] { reply->buf = nullptr; });

  const kesp_status_t status = broker.speaks_v70()
                                   ? broker.call(KESP_PROC_LIST_SERVERS_V70, "kesp_list_servers_v70", request, reply)
                                   : broker.call(KESP_PROC_LIST_SERVERS, "kesp_list_servers", request, reply);
  if (status != TBS_ST_OK) return status;
  *next_cursor = reply->cursor;
  *stored = reply->size;
  *eof = reply->eof;
  return reply->cursor != cursor || reply->eof ? TBS_ST_OK : TBS_ST_FAILED;
}

kesp_status_t kesp_list_matching_servers(kesp_handle_t *handle, int32_t program, int32_t version, int32_t third,
                                         int32_t port, const tbs_uuid_t *uuid, int32_t pid, const char *name,
                                         llist_d_t *list) {
  if (list == nullptr) return TBS_ST_FAILED;
  const Lock lock(kesp_call_lock);
  *list = {};
  ScopeExit empty_on_failure([list] { kesp_destroy_server_entry_list(list); });

  const Filter filter{program, version, third, port, uuid, pid, name};
  alignas(kesp_server_entry_t) char chunk[KESP_MAX_SERVER_ENTRY_SIZE] = {};
  uint32_t cursor = 0;
  // Where the walk has asked from. A broker that leads back to one of them without reaching the end would only ever
  // lead round again.
  std::set<uint32_t> asked;
  for (int eof = 0; !eof;) {
    if (const kesp_status_t status = note(asked, cursor)) return status;
    size_t stored = 0;
    if (const kesp_status_t status = kesp_list_servers(handle, cursor, sizeof chunk, chunk, &cursor, &stored, &eof))
      return status;
    if (!eof && asked.contains(cursor)) return TBS_ST_FAILED;
    for (size_t offset = 0; offset < stored;) {
      const auto &entry = *reinterpret_cast<const kesp_server_entry_t *>(chunk + offset);
      if (filter.passes(entry) && !append_copy(*list, entry)) return TBS_ST_NO_STORAGE;
      offset += KESP_SERVER_ENTRY_SIZE(entry.name_len);
    }
  }
  empty_on_failure.dismiss();
  return TBS_ST_OK;
}

void kesp_destroy_server_entry_list(llist_d_t *list) {
  while (list != nullptr && list->head != nullptr) {
    const Stored<void> element(list->head->owner);
    llist_d_remove(list, list->head);
  }
}

kesp_server_record_t *kesp_get_server_entry(kesp_handle_t *handle, const kesp_server_list_elem_t *element,
                                            stg_area_t *area) {
  if (!all_given(handle, element, area) || element->entry.name_len >= KESP_SERVER_NAME_SIZE) return nullptr;
  const kesp_server_entry_t &entry = element->entry;
  kesp_server_addr_t broker{};
  kesp_get_addr(handle, &broker);
  const kesp_server_addr_t server = server_addresses(broker, entry.ports);
  if (server.addr_count == 0) return nullptr;

  auto *record = static_cast<kesp_server_record_t *>(stg_alloc(area, sizeof(kesp_server_record_t)));
  if (record == nullptr) return nullptr;
  *record = {entry.cursor, entry.trait, server.addrs[0], entry.uuid, entry.state, entry.pid, entry.name_len};
  copy_text(record->name, {name_of(entry), entry.name_len});
  return record;
}
