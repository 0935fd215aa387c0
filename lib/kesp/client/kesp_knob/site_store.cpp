// A site value is a registry entry with a name and a value. The view cache size also has an older form, an entry with
// "-default_viewsize" alone, which is written beside the other for the programs that read only that.
#include <cstring>

#include "lib/kesp/client/kesp_knob/stores.h"
#include "lib/kesp/client/registry/walk.h"

namespace dorvik {
namespace {

struct SiteValue {
  char name[KESP_KNOB_VALUE_SIZE];
  char value[KESP_KNOB_VALUE_SIZE];
};

// The registry says "not found" of a host that it cannot resolve. Here that would mean "no value".
kesp_status_t as_failure(kesp_status_t status) { return status == TBS_ST_NOT_FOUND ? TBS_ST_FAILED : status; }

// TBS_ST_NOT_FOUND for an entry that lacks its name or its value.
kesp_status_t read_entry(const rgy_entry_t *entry, SiteValue &site) {
  const kesp_status_t named = rgy_getstring_from_entry(entry, RGY_ITEM_NAME, sizeof site.name, site.name);
  if (named == TBS_ST_OK) return rgy_getstring_from_entry(entry, RGY_ITEM_VALUE, sizeof site.value, site.value);
  if (named != TBS_ST_NOT_FOUND) return named;

  const char *legacy_name = "";
  kesp_knob_name(KESP_KNOB_VIEW_CACHE_SIZE, &legacy_name);
  copy_text(site.name, legacy_name);
  return rgy_getstring_from_entry(entry, RGY_ITEM_DEFAULT_VIEWSIZE, sizeof site.value, site.value);
}

// Calls `visit` with each entry of a setting and its value, up to the first failure.
template <class Visit>
kesp_status_t for_each_site_entry(const kesp_knob_t &knob, const char *rgy_host, Visit visit) {
  for (auto walk = walk_all(RGY_DB_SITE_CONFIG, rgy_host);; walk.discard()) {
    if (const kesp_status_t status = walk.collect(1)) return as_failure(status);
    if (walk.over()) return TBS_ST_OK;
    SiteValue site;
    kesp_status_t status = read_entry(walk.entries()[0], site);
    if (status == TBS_ST_NOT_FOUND) continue;
    if (status == TBS_ST_OK && std::strcmp(site.name, kesp_knob_fetch_name(knob)) == 0)
      status = visit(walk.entries()[0], site.value);
    if (status != TBS_ST_OK) return as_failure(status);
  }
}

kesp_status_t add_entry(const char *rgy_host, std::initializer_list<std::pair<rgy_item_num_t, const char *>> items) {
  Entry entry;
  if (const kesp_status_t status = create_entry(RGY_DB_SITE_CONFIG, rgy_host, entry)) return status;
  for (const auto &[item, text] : items) {
    if (const kesp_status_t status = rgy_setstring_in_entry(entry.get(), item, text)) return status;
  }
  return rgy_add_entry(RGY_DB_SITE_CONFIG, entry.get());
}

// Removing first also takes back the older form that an attempt before this one may have added.
kesp_status_t replace_entries(const kesp_knob_t &knob, const char *rgy_host, const char *text) {
  const auto remove = [](const rgy_entry_t *entry, const char * /*value*/) {
    return rgy_remove_entry(RGY_DB_SITE_CONFIG, entry);
  };
  if (const kesp_status_t status = for_each_site_entry(knob, rgy_host, remove); status != TBS_ST_OK || text == nullptr)
    return status;
  if (knob.knob_id == KESP_KNOB_VIEW_CACHE_SIZE) {
    if (const kesp_status_t status = add_entry(rgy_host, {{RGY_ITEM_DEFAULT_VIEWSIZE, text}})) return status;
  }
  return add_entry(rgy_host, {{RGY_ITEM_NAME, kesp_knob_fetch_name(knob)}, {RGY_ITEM_VALUE, text}});
}

}  // namespace

kesp_status_t kesp_knoblet_p_get_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host,
                                                      std::string &text) {
  int entries = 0;
  const kesp_status_t status =
      for_each_site_entry(knob, rgy_host, [&](const rgy_entry_t * /*entry*/, const char *value) {
        if (entries++ == 0) text = value;
        return TBS_ST_OK;
      });
  if (entries == 0) return status != TBS_ST_OK ? status : TBS_ST_NOT_FOUND;

  // The first entry decides, so a failure after it has only ended the count.
  if (entries > (knob.knob_id == KESP_KNOB_VIEW_CACHE_SIZE ? 2 : 1))
    report(IMSG_WARNING, KnobMsg::kDuplicate, kesp_knob_fetch_name(knob));
  return TBS_ST_OK;
}

kesp_status_t kesp_knoblet_p_set_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host, const char *text) {
  kesp_status_t status = rgy_validate_string(text);
  if (status != TBS_ST_OK) return status;
  int attempts = 0;
  do {
    status = replace_entries(knob, rgy_host, text);
  } while (status == TBS_ST_ID_TAKEN && ++attempts < kMaxAddAttempts);
  return as_failure(status);
}

}  // namespace dorvik
