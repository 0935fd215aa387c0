/*
 * Turns database and item numbers into names by indexing two fixed tables, with an empty string
 * for a number outside them.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "registry.h"
#include "registry_xdr.h"

namespace {

// A name's position is its number, so the order must follow the RGY_DB_ constants. A name too many
// does not compile, but one too few leaves a null pointer at the end.
constexpr const char *kDatabaseNames[RGY_DB_ALL] = {
    "view_object", "view_tag",    "kelb_object",  "kelb_tag", "regions",    "bbase_object",
    "bbase_tag",   "site_config", "storage_path", "prv_dbs",  "pv_servers", "domains",
};

// Ordered by item number under the same rule.
constexpr const char *kItemKeys[RGY_ITEM_COUNT] = {
    "-acl",
    "-dtm",
    "-global_path",
    "-hostname",
    "-id",
    "-local_path",
    "-mount_access",
    "-mount_options",
    "-name",
    "-region",
    "-tag",
    "-title",
    "-value",
    "-version",
    "-view_uuid",
    "-kelb_family",
    "-kelb_replica",
    "-kelb_set",
    "-attributes",
    "-view_exid",
    "-default_viewsize",
    "-type",
    "-project",
    "-owner",
    "-connect_info1",
    "-connect_info2",
    "-connect_options",
    "-database",
    "-dbset",
    "-domain",
    "-domain_type",
    "-domain_uuid",
    "-family",
    "-ndcs_url",
    "-os",
    "-replica",
    "-rnp_url",
    "-server_unix",
    "-server_win",
    "-webdav_url",
};

// The cast turns a negative number into a huge one, so one comparison covers both ends: -1 gives
// "".
const char *name_at(std::span<const char *const> names, int32_t number) {
  return static_cast<size_t>(number) < names.size() ? names[static_cast<size_t>(number)] : "";
}

}  // namespace

const char *registry_db_name(rgy_db_num_t db) { return name_at(kDatabaseNames, db); }

const char *registry_item_name(rgy_item_num_t item) { return name_at(kItemKeys, item); }
