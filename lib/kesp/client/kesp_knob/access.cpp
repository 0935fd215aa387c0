#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"
#include "lib/kesp/client/kesp_knob/stores.h"
#include "lib/kesp/client/kesp_knob/values.h"
#include "lib/kesp/messages/knob_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/text.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// The type that an operation insists on; nothing for one that works on texts.
using WantedType = std::optional<kesp_knob_type_t>;

kesp_status_t unknown_kind(const kesp_knoblet_t &knoblet) {
  report_error(KnobMsg::kUnknownKind, knoblet.knoblet_kind);
  return TBS_ST_FAILED;
}

kesp_status_t kesp_knoblet_p_get_value_as_string(const kesp_knob_t &knob, const kesp_knoblet_t &knoblet,
                                                 const char *rgy_host, std::string &text) {
  switch (knoblet.knoblet_kind) {
    case knoblet_default:
      text = knoblet.default_value;
      return TBS_ST_OK;
    case knoblet_site:
    case knoblet_site_replication:
      return kesp_knoblet_p_get_site_value_as_string(knob, rgy_host, text);
    case knoblet_host:
      return kesp_knoblet_p_get_host_value_as_string(knob, text);
    case knoblet_user:
      return kesp_knoblet_p_get_user_value_as_string(knob, text);
    default:
      return unknown_kind(knoblet);
  }
}

kesp_status_t kesp_knoblet_p_set_value_as_string(const kesp_knob_t &knob, const kesp_knoblet_t &knoblet,
                                                 const char *rgy_host, const char *text) {
  const std::string_view value = or_empty(text);
  const bool storable = value.size() < KESP_KNOB_VALUE_SIZE && value.find('\n') == std::string_view::npos;
  switch (knoblet.knoblet_kind) {
    case knoblet_default:
      return misused(knob, KnobMsg::kDefaultIsFixed);
    case knoblet_site:
    case knoblet_site_replication:
      return storable ? kesp_knoblet_p_set_site_value_as_string(knob, rgy_host, text) : TBS_ST_INVALID;
    case knoblet_host:
      return storable ? kesp_knoblet_p_set_host_value_as_string(knob, text) : TBS_ST_INVALID;
    case knoblet_user:
      return TBS_ST_FAILED;
    default:
      return unknown_kind(knoblet);
  }
}

// The frame of an exported operation on one scope of one setting.
template <class Body>
kesp_status_t with_knoblet(kesp_knob_id_t id, WantedType type, kesp_knoblet_kind_t kind, Body body) {
  return with_knob(id, [&](const kesp_knob_t &knob) {
    if (const kesp_status_t status = require_type(knob, type.value_or(knob.values.value_type))) return status;
    if (kind >= KESP_KNOBLET_COUNT || knob.knoblets[kind].knoblet_kind != kind)
      return misused(knob, KnobMsg::kBadKnoblet, kind);
    return knob.knoblets[kind].present ? body(knob, knob.knoblets[kind]) : misused(knob, KnobMsg::kAbsentKnoblet, kind);
  });
}

// The caller's place for a value, and how a value text of a setting gets there.
template <class T, class Store>
struct Into {
  T *place;
  Store store;

  kesp_status_t operator()(const kesp_knob_t &knob, const char *text) const { return store(knob, text, place); }
};
template <class T, class Store>
Into(T *, Store) -> Into<T, Store>;

auto into_boolean(int *value) { return Into{value, kesp_knob_p_value_spelling_to_boolean}; }

auto into_integer(int32_t *value) { return Into{value, kesp_knob_p_value_spelling_to_integer}; }

auto into_buffer(size_t size, char *buffer) {
  return Into{buffer, [size](const kesp_knob_t &knob, const char *text, char *place) {
                return copy_text(place, size, text) ? TBS_ST_OK : refuse_value(knob, text);
              }};
}

// TBS_ST_NOT_FOUND when the scope has no value.
template <class Convert>
kesp_status_t read_scope(const kesp_knob_t &knob, const kesp_knoblet_t &knoblet, const char *rgy_host,
                         Convert convert) {
  std::string text;
  const kesp_status_t status = kesp_knoblet_p_get_value_as_string(knob, knoblet, rgy_host, text);
  return status == TBS_ST_OK ? convert(knob, text.c_str()) : status;
}

template <class Convert>
kesp_status_t get_effective(kesp_knob_id_t id, kesp_knob_type_t type, const char *rgy_host, Convert convert) {
  if (convert.place == nullptr) return TBS_ST_INVALID;
  return with_knob(id, [&](const kesp_knob_t &knob) {
    if (const kesp_status_t status = require_type(knob, type)) return status;
    for (auto knoblet = std::rbegin(knob.knoblets); knoblet != std::rend(knob.knoblets); ++knoblet) {
      const kesp_status_t status = knoblet->present ? read_scope(knob, *knoblet, rgy_host, convert) : TBS_ST_NOT_FOUND;
      if (status != TBS_ST_NOT_FOUND) return status;
    }
    return misused(knob, KnobMsg::kNoDefault);
  });
}

template <class Convert>
kesp_status_t get_scope(kesp_knob_id_t id, WantedType type, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                        Convert convert) {
  if (found == nullptr || convert.place == nullptr) return TBS_ST_INVALID;
  const kesp_status_t status =
      with_knoblet(id, type, kind, [&](const kesp_knob_t &knob, const kesp_knoblet_t &knoblet) {
        return read_scope(knob, knoblet, rgy_host, convert);
      });
  *found = status == TBS_ST_OK;
  return status == TBS_ST_NOT_FOUND ? TBS_ST_OK : status;
}

kesp_status_t set_scope(kesp_knob_id_t id, WantedType type, kesp_knoblet_kind_t kind, const char *rgy_host,
                        const char *text) {
  if (text == nullptr) return TBS_ST_INVALID;
  return with_knoblet(id, type, kind, [&](const kesp_knob_t &knob, const kesp_knoblet_t &knoblet) {
    const kesp_status_t status = check_spelling(knob, text);
    return status == TBS_ST_OK ? kesp_knoblet_p_set_value_as_string(knob, knoblet, rgy_host, text) : status;
  });
}

}  // namespace

kesp_status_t kesp_knob_get_boolean(kesp_knob_id_t id, const char *rgy_host, int *value) {
  return get_effective(id, KESP_KNOB_BOOLEAN, rgy_host, into_boolean(value));
}

kesp_status_t kesp_knob_get_integer(kesp_knob_id_t id, const char *rgy_host, int32_t *value) {
  return get_effective(id, KESP_KNOB_INTEGER, rgy_host, into_integer(value));
}

kesp_status_t kesp_knob_get_string(kesp_knob_id_t id, const char *rgy_host, size_t size, char *buffer) {
  return get_effective(id, KESP_KNOB_STRING, rgy_host, into_buffer(size, buffer));
}

kesp_status_t kesp_knob_get_value_spelling(kesp_knob_id_t id, const char *rgy_host, size_t size, char *buffer) {
  if (buffer != nullptr) copy_text(buffer, size, "");
  return kesp_knob_get_string(id, rgy_host, size, buffer);
}

kesp_status_t kesp_knoblet_get_boolean(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                       int *value) {
  return get_scope(id, KESP_KNOB_BOOLEAN, kind, rgy_host, found, into_boolean(value));
}

kesp_status_t kesp_knoblet_get_integer(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                       int32_t *value) {
  return get_scope(id, KESP_KNOB_INTEGER, kind, rgy_host, found, into_integer(value));
}

kesp_status_t kesp_knoblet_get_string(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                      size_t size, char *buffer) {
  return get_scope(id, KESP_KNOB_STRING, kind, rgy_host, found, into_buffer(size, buffer));
}

kesp_status_t kesp_knoblet_get_value_spelling(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                              int *found, size_t size, char *buffer) {
  return get_scope(id, std::nullopt, kind, rgy_host, found, into_buffer(size, buffer));
}

kesp_status_t kesp_knoblet_set_boolean(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int value) {
  return set_scope(id, KESP_KNOB_BOOLEAN, kind, rgy_host, boolean_word(value != 0));
}

kesp_status_t kesp_knoblet_set_integer(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                       int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return set_scope(id, KESP_KNOB_INTEGER, kind, rgy_host, text);
}

kesp_status_t kesp_knoblet_set_string(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                      const char *value) {
  return set_scope(id, KESP_KNOB_STRING, kind, rgy_host, value);
}

kesp_status_t kesp_knoblet_set_value_from_spelling(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                                   const char *text) {
  return set_scope(id, std::nullopt, kind, rgy_host, text);
}

kesp_status_t kesp_knoblet_unset_value(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host) {
  return with_knoblet(id, std::nullopt, kind, [rgy_host](const kesp_knob_t &knob, const kesp_knoblet_t &knoblet) {
    return kesp_knoblet_p_set_value_as_string(knob, knoblet, rgy_host, nullptr);
  });
}

kesp_status_t adm_host_knoblet_set_install_default(kesp_knob_id_t id, const char *rgy_host) {
  return kesp_knoblet_unset_value(id, knoblet_host, rgy_host);
}

kesp_status_t adm_host_knoblet_get_install_default_boolean(kesp_knob_id_t /*id*/, int * /*value*/) {
  return TBS_ST_NOT_FOUND;
}

kesp_status_t adm_host_knoblet_get_install_default_integer(kesp_knob_id_t /*id*/, int32_t * /*value*/) {
  return TBS_ST_NOT_FOUND;
}
