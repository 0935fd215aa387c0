// A site value is a registry entry with a name and a value. The view cache size also has an older form, an entry with
// "-default_viewsize" alone, which is written beside the other for the programs that read only that.
//
// The site database is shared with other tools, whose entries may hold texts of any length that the registry allows.
// An entry is judged by its name before anything of it is copied, so that no other setting's entry can hide or block
// this one's.
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"
#include "lib/kesp/client/kesp_knob/stores.h"
#include "lib/kesp/client/kesp_knob/values.h"
#include "lib/kesp/client/registry/entries.h"
#include "lib/kesp/client/registry/walk.h"
#include "lib/kesp/messages/knob_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

// The registry says "not found" of a host that it cannot resolve. Here that would mean "no value".
kesp_status_t as_failure(kesp_status_t status) { return status == TBS_ST_NOT_FOUND ? TBS_ST_FAILED : status; }

// The value of an entry of the setting; TBS_ST_NOT_FOUND for an entry of another setting and for one that lacks its
// value. The text belongs to the entry.
kesp_status_t own_value(const kesp_knob_t &knob, const rgy_entry_t *entry, const char *&value) {
  const char *name = nullptr;
  const kesp_status_t named = rgy_getstring_from_entry_const(entry, RGY_ITEM_NAME, &name);
  if (named == TBS_ST_OK) {
    if (std::strcmp(name, kesp_knob_fetch_name(knob)) != 0) return TBS_ST_NOT_FOUND;
    return rgy_getstring_from_entry_const(entry, RGY_ITEM_VALUE, &value);
  }
  if (named != TBS_ST_NOT_FOUND) return named;

  const char *legacy_name = "";
  kesp_knob_name(KESP_KNOB_VIEW_CACHE_SIZE, &legacy_name);
  if (std::strcmp(legacy_name, kesp_knob_fetch_name(knob)) != 0) return TBS_ST_NOT_FOUND;
  return rgy_getstring_from_entry_const(entry, RGY_ITEM_DEFAULT_VIEWSIZE, &value);
}

using SiteItems = std::initializer_list<std::pair<rgy_item_num_t, const char *>>;

// Calls `visit` with the walk, the place of each entry of the setting in it and the entry's value, up to the first
// failure. `visit` may take the entry.
template <class Visit>
kesp_status_t for_each_site_entry(const kesp_knob_t &knob, const char *rgy_host, Visit visit) {
  for (auto walk = walk_all(RGY_DB_SITE_CONFIG, rgy_host);; walk.discard()) {
    if (const kesp_status_t status = walk.collect(1)) return as_failure(status);
    if (walk.over()) return TBS_ST_OK;
    const char *value = nullptr;
    kesp_status_t status = own_value(knob, walk.entries()[0], value);
    if (status == TBS_ST_NOT_FOUND) continue;
    if (status == TBS_ST_OK) status = visit(walk, 0, value);
    if (status != TBS_ST_OK) return as_failure(status);
  }
}

kesp_status_t add_entry_once(const char *rgy_host, const SiteItems &items) {
  Entry entry;
  if (const kesp_status_t status = create_entry(RGY_DB_SITE_CONFIG, rgy_host, entry)) return status;
  for (const auto &[item, text] : items) {
    if (const kesp_status_t status = rgy_setstring_in_entry(entry.get(), item, text)) return status;
  }
  return rgy_add_entry(RGY_DB_SITE_CONFIG, entry.get());
}

// A new entry is made again for as long as the identifier that it was given is taken.
kesp_status_t add_entry(const char *rgy_host, const SiteItems &items) {
  kesp_status_t status = TBS_ST_ID_TAKEN;
  for (int attempt = 0; attempt < kMaxAddAttempts && status == TBS_ST_ID_TAKEN; ++attempt)
    status = add_entry_once(rgy_host, items);
  return status;
}

// The setting is never left without a value that it had: the old entries are all found first, so a walk that fails
// part way changes nothing, and the new entries go in before any old one is taken out. A failure after that leaves old
// and new entries side by side, and the next write or unset takes them all out.
kesp_status_t replace_entries(const kesp_knob_t &knob, const char *rgy_host, const char *text) {
  std::vector<Entry> old;
  const auto keep = [&old](auto &walk, size_t index, const char * /*value*/) {
    old.push_back(walk.take(index));
    return TBS_ST_OK;
  };
  if (const kesp_status_t status = for_each_site_entry(knob, rgy_host, keep)) return status;
  if (text != nullptr) {
    if (knob.knob_id == KESP_KNOB_VIEW_CACHE_SIZE) {
      if (const kesp_status_t status = add_entry(rgy_host, {{RGY_ITEM_DEFAULT_VIEWSIZE, text}})) return status;
    }
    const SiteItems items{{RGY_ITEM_NAME, kesp_knob_fetch_name(knob)}, {RGY_ITEM_VALUE, text}};
    if (const kesp_status_t status = add_entry(rgy_host, items)) return status;
  }
  for (const Entry &entry : old) {
    if (const kesp_status_t status = rgy_remove_entry(RGY_DB_SITE_CONFIG, entry.get())) return status;
  }
  return TBS_ST_OK;
}

// A value that none of the stores could hold is no value of the setting; yet it is the setting's, and not passed over.
kesp_status_t take_value(const kesp_knob_t &knob, const char *value, std::string &text) {
  if (std::strlen(value) >= KESP_KNOB_VALUE_SIZE) return refuse_value(knob, value);
  text = value;
  return TBS_ST_OK;
}

}  // namespace

kesp_status_t kesp_knoblet_p_get_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host,
                                                      std::string &text) {
  int entries = 0;
  kesp_status_t first = TBS_ST_NOT_FOUND;
  const kesp_status_t status =
      for_each_site_entry(knob, rgy_host, [&](auto & /*walk*/, size_t /*index*/, const char *value) {
        if (entries++ == 0) first = take_value(knob, value, text);
        return TBS_ST_OK;
      });
  if (entries == 0) return status != TBS_ST_OK ? status : TBS_ST_NOT_FOUND;

  // The first entry decides, so a failure after it has only ended the count.
  if (entries > (knob.knob_id == KESP_KNOB_VIEW_CACHE_SIZE ? 2 : 1))
    report(IMSG_WARNING, KnobMsg::kDuplicate, kesp_knob_fetch_name(knob));
  return first;
}

kesp_status_t kesp_knoblet_p_set_site_value_as_string(const kesp_knob_t &knob, const char *rgy_host, const char *text) {
  if (const kesp_status_t status = rgy_validate_string(text)) return status;
  return as_failure(catch_no_storage([&] { return replace_entries(knob, rgy_host, text); }));
}

}  // namespace dorvik
