/*
 * Registers objects in a registry database. The public functions pack their arguments into an
 * Object, and rgy_addinfo_with_owner turns it into an entry: it creates one, sets the texts, uuids
 * and attributes, looks whether the key is already registered, and adds it. The whole round is
 * repeated while the server answers that the entry's identifier is taken.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "kesp_base.h"
#include "lib/kesp/client/registry/entries.h"
#include "lib/kesp/client/registry/module.h"
#include "lib/kesp/client/registry/walk.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

using namespace dorvik;

namespace {

// An object to register. What is null is left out.
struct Object {
  const char *region;
  const char *owner;
  rgy_item_num_t key_item;
  // The exception to the rule above: rgy_addinfo_with_owner refuses a null one. Together with
  // key_item it is also what is_registered searches for.
  const tbs_uuid_t *key_uuid;
  const char *hostname;
  const char *local_path;
  const char *global_path;
  const tbs_uuid_t *uuid2;
  // Read only when uuid2 is given.
  rgy_item_num_t uuid2_item;
  // Zero means no attributes, whatever attrs holds.
  int32_t nattr;
  const char *const *attrs;
};

kesp_status_t set_texts(rgy_entry_t *entry, const Object &object) {
  const std::pair<rgy_item_num_t, const char *> texts[] = {
      {RGY_ITEM_HOSTNAME, object.hostname},
      {RGY_ITEM_LOCAL_PATH, object.local_path},
      {RGY_ITEM_GLOBAL_PATH, object.global_path},
      {RGY_ITEM_REGION, object.region},
      {RGY_ITEM_OWNER, object.owner},
  };
  for (const auto &[item, text] : texts) {
    if (text == nullptr) continue;
    // The first failure ends the work with the entry half filled; the caller's guard then deletes
    // it.
    if (const kesp_status_t status = rgy_setstring_in_entry(entry, item, text)) return status;
  }
  return TBS_ST_OK;
}

kesp_status_t set_uuids_and_attributes(rgy_entry_t *entry, const Object &object) {
  if (const kesp_status_t status = rgy_setuuid_in_entry(entry, object.key_item, object.key_uuid)) return status;
  if (object.uuid2 != nullptr) {
    if (const kesp_status_t status = rgy_setuuid_in_entry(entry, object.uuid2_item, object.uuid2)) return status;
  }
  if (object.nattr == 0 || object.attrs == nullptr) return TBS_ST_OK;
  return catch_no_storage([&] {
    // The attributes become one text: "a", "b" and "c" are stored as "a,b,c". There is at least
    // one here, as 0 has returned above and a negative count is refused by rgy_addinfo_with_owner.
    // Building the string can throw for lack of storage, hence catch_no_storage.
    std::string joined = object.attrs[0];
    for (int32_t i = 1; i < object.nattr; ++i) joined.append(",").append(object.attrs[i]);
    return rgy_setstring_in_entry(entry, RGY_ITEM_ATTRIBUTES, joined.c_str());
  });
}

// A look-up that fails does not stand in the way: the server has the last word.
bool is_registered(rgy_db_num_t db, const char *host, const Object &object) {
  // Searches by region and key only, so an entry with the same key but another host name or path
  // counts as registered.
  auto walk = walk_matching(db, host, object.region, object.key_item, object.key_uuid);
  return walk.collect_loudly(1) == TBS_ST_OK && !walk.entries().empty();
}

kesp_status_t rgy_addinfo_with_owner(rgy_db_num_t db, const char *host, const Object &object) {
  // Null attributes are none, but a negative count is refused all the same.
  const bool attributes_given = object.attrs == nullptr ? object.nattr >= 0 : is_text_list(object.attrs, object.nattr);
  if (object.key_uuid == nullptr || !attributes_given) return TBS_ST_INVALID;
  // No other thread of the process gets between the look-up and the add.
  const Lock lock(registry_cache_lock);
  // Starts as "taken" so that the loop runs a first time. Any other status ends it.
  kesp_status_t added = TBS_ST_ID_TAKEN;
  for (int attempt = 0; attempt < kMaxAddAttempts && added == TBS_ST_ID_TAKEN; ++attempt) {
    // Made anew in each round, because the identifier that was refused belongs to the old entry.
    // The guard deletes that one at the end of the round and on each return.
    Entry entry;
    if (const kesp_status_t status = create_entry(db, host, entry)) return report_failed("rgy_create_entry", status);
    if (const kesp_status_t status = set_texts(entry.get(), object))
      return report_failed("rgy_setstring_in_entry", status);
    if (const kesp_status_t status = set_uuids_and_attributes(entry.get(), object))
      return report_failed("rgy_setuuid_in_entry", status);
    // Asked again in each round, as another process may have registered the object meanwhile. This
    // is an ordinary answer and is not reported.
    if (is_registered(db, host, object)) return TBS_ST_EXISTS;
    added = rgy_add_entry(db, entry.get());
  }
  // When the last attempt still finds the identifier taken, that status is reported like any other
  // failure.
  return added == TBS_ST_OK ? added : report_failed("rgy_add_entry", added);
}

}  // namespace

kesp_status_t rgy_addinfo(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t key_item,
                          const tbs_uuid_t *key_uuid, const char *hostname, const char *local_path,
                          const char *global_path, const tbs_uuid_t *uuid2, rgy_item_num_t uuid2_item, int32_t nattr,
                          const char *const *attrs) {
  // The values are matched to the fields of Object by position, so a change in the order of the
  // fields must be made here too. The null in second place is the owner.
  return rgy_addinfo_with_owner(
      db, host,
      {region, nullptr, key_item, key_uuid, hostname, local_path, global_path, uuid2, uuid2_item, nattr, attrs});
}

kesp_status_t rgy_add_view_object(const char *host, const char *owner, const tbs_uuid_t *view_uuid,
                                  const char *hostname, const char *local_path, int32_t nattr,
                                  const char *const *attrs) {
  // Fields not named here, such as region, global_path and uuid2, are null and so left out.
  const Object view{.owner = owner,
                    .key_item = RGY_ITEM_VIEW_UUID,
                    .key_uuid = view_uuid,
                    .hostname = hostname,
                    .local_path = local_path,
                    .nattr = nattr,
                    .attrs = attrs};
  return rgy_addinfo_with_owner(RGY_DB_VIEW_OBJECT, host, view);
}

kesp_status_t rgy_add_kelb_object(const char *host, const tbs_uuid_t *replica_uuid, const char *hostname,
                                  const char *local_path, const tbs_uuid_t *family_uuid, int32_t nattr,
                                  const char *const *attrs) {
  // The replica is the key and the family only the second uuid: a replica is refused the second
  // time, while many replicas may share a family. A null family is left out.
  return rgy_addinfo(RGY_DB_KELB_OBJECT, host, nullptr, RGY_ITEM_KELB_REPLICA, replica_uuid, hostname, local_path,
                     nullptr, family_uuid, RGY_ITEM_KELB_FAMILY, nattr, attrs);
}
