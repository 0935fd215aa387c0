#include "lib/kesp/client/kesp_knob/catalogue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/knob_catalogue.h"
#include "lib/kesp/messages/knob_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_status.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

constexpr char kSource[] = "lib/kesp/client/kesp_knob";

constexpr kesp_knob_t record_of(const KnobDeclaration &declared) {
  const KnobScopes &scopes = declared.scopes;
  return {.knob_id = declared.id,
          .values = declared.values,
          .knoblets = {{true, knoblet_default, declared.default_value},
                       {scopes.site, knoblet_site},
                       {scopes.site_replication, knoblet_site_replication},
                       {scopes.host, knoblet_host, nullptr, scopes.host_directory},
                       {scopes.user_template != nullptr, knoblet_user, nullptr, scopes.user_template}}};
}

constinit std::array<kesp_knob_t, KESP_KNOB_COUNT> kesp_knobs = [] {
  std::array<kesp_knob_t, KESP_KNOB_COUNT> records{};
  std::ranges::transform(kKnobCatalogue, records.begin(), record_of);
  return records;
}();

void kesp_knob_decl_msg_strings(const KnobDeclaration &declared) {
  constexpr size_t kUsualDescription = 150;
  constexpr size_t kLongestDescription = 10000;
  const kesp_msg_table_t *texts = &_kesp_knob_kesp_msg_table;
  kesp_knob_t *knob = kesp_knob_lookup_by_id(declared.id);
  if (knob == nullptr) return;

  // A text that has been handed out is never replaced.
  if (!knob->name_loaded) knob->name_loaded = imsg_sprintf(knob->knob_name, texts, declared.name.index) >= 0;
  if (!knob->name_loaded || knob->description_loaded) return;
  knob->description_loaded = imsg_dynamic_len_snprintf(&knob->knob_description, kUsualDescription, kLongestDescription,
                                                       texts, declared.description.index) >= 0;
  if (!knob->description_loaded && tracing(kKnobSubsystem, 1)) {
    print(IMSG_ERROR, "imsg_dynamic_len_snprintf failure while scanning the description of the property \"%s\".\n",
          knob->knob_name);
  }
}

void kesp_knob_initialize_all_strings() {
  std::ranges::for_each(kKnobCatalogue, kesp_knob_decl_msg_strings);
  for (size_t position = 0; position < kesp_knobs.size(); ++position) {
    if (kesp_knobs[position].name_loaded && kesp_knobs[position].description_loaded) continue;
    tbs_log_int_error(kKnobSubsystem, "kesp_knob_initialize_all_strings(#%d)", IMSG_LITERAL, kSource, __LINE__,
                      static_cast<int>(position));
  }
}

const char *kesp_knob_fetch_description(const kesp_knob_t &knob) {
  if (!knob.description_loaded) kesp_knob_initialize_all_strings();
  return knob.knob_description;
}

const kesp_knob_t *kesp_knob_lookup_by_name(const char *name) {
  const auto *found = std::ranges::find_if(kesp_knobs, [name](const kesp_knob_t &knob) {
    return equal_ignoring_case(kesp_knob_fetch_name(knob), or_empty(name));
  });
  return found != kesp_knobs.end() ? found : nullptr;
}

bool has_knoblet(const kesp_knob_t &knob, kesp_knoblet_kind_t kind) {
  return kind < KESP_KNOBLET_COUNT && knob.knoblets[kind].present;
}

}  // namespace

namespace dorvik {

constinit vnthread_mutex_t kesp_knob_lock = VNTHREAD_MUTEX_INITIALIZER;

kesp_knob_t *kesp_knob_lookup_by_id(kesp_knob_id_t id) {
  auto *found = std::ranges::find(kesp_knobs, id, &kesp_knob_t::knob_id);
  if (found != kesp_knobs.end()) return found;
  report_error(id < 1 || id > KESP_KNOB_COUNT ? KnobMsg::kBadId : KnobMsg::kMissingId, id);
  return nullptr;
}

const char *kesp_knob_fetch_name(const kesp_knob_t &knob) {
  if (!knob.name_loaded) kesp_knob_initialize_all_strings();
  return knob.knob_name;
}

}  // namespace dorvik

kesp_status_t kesp_knob_name(kesp_knob_id_t id, const char **name) {
  if (name == nullptr) return TBS_ST_INVALID;
  return with_knob(id, [name](const kesp_knob_t &knob) {
    *name = kesp_knob_fetch_name(knob);
    return TBS_ST_OK;
  });
}

kesp_status_t kesp_knob_description(kesp_knob_id_t id, const char **description) {
  if (description == nullptr) return TBS_ST_INVALID;
  return with_knob(id, [description](const kesp_knob_t &knob) {
    *description = kesp_knob_fetch_description(knob);
    return knob.description_loaded ? TBS_ST_OK : TBS_ST_NO_STORAGE;
  });
}

kesp_status_t kesp_knob_type(kesp_knob_id_t id, kesp_knob_type_t *type) {
  if (type == nullptr) return TBS_ST_INVALID;
  return with_knob(id, [type](const kesp_knob_t &knob) {
    *type = knob.values.value_type;
    return TBS_ST_OK;
  });
}

kesp_status_t kesp_knob_id_by_name(const char *name, kesp_knob_id_t *id) {
  if (name == nullptr || id == nullptr) return TBS_ST_INVALID;
  *id = KESP_KNOB_NONE;
  return kesp_knob_id_by_name_and_knoblet(name, knoblet_default, id);
}

kesp_status_t kesp_knob_id_by_name_and_knoblet(const char *name, kesp_knoblet_kind_t kind, kesp_knob_id_t *id) {
  if (name == nullptr || id == nullptr) return TBS_ST_INVALID;
  const Lock lock(kesp_knob_lock);
  const kesp_knob_t *knob = kesp_knob_lookup_by_name(name);
  if (knob == nullptr || !has_knoblet(*knob, kind)) return TBS_ST_NOT_FOUND;
  *id = knob->knob_id;
  return TBS_ST_OK;
}

uint32_t kesp_knob_next(uint32_t cursor, kesp_knob_id_t *id) {
  return kesp_knob_next_with_knoblet(knoblet_default, cursor, id);
}

uint32_t kesp_knob_next_with_knoblet(kesp_knoblet_kind_t kind, uint32_t cursor, kesp_knob_id_t *id) {
  // A walk that cannot tell its ids tells nothing: it ends at once.
  if (id == nullptr) return 0;
  const Lock lock(kesp_knob_lock);
  *id = KESP_KNOB_NONE;
  while (cursor < kesp_knobs.size()) {
    const kesp_knob_t &knob = kesp_knobs[cursor++];
    if (!has_knoblet(knob, kind)) continue;
    if (knob.knoblets[kind].knoblet_kind != kind) {
      misused(knob, KnobMsg::kBadKnoblet, kind);
      return 0;
    }
    *id = knob.knob_id;
    return cursor;
  }
  return 0;
}
