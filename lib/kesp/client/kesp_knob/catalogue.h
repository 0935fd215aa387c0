// The records of the settings. Callers hold kesp_knob_lock.
#pragma once

#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/knob_catalogue.h"
#include "lib/kesp/messages/knob_msg.h"
#include "platform/common/scope.h"
#include "tbs_status.h"
#include "vnthread.h"

namespace dorvik {

// Held for the whole of every exported operation. It is taken before the registry's locks.
extern vnthread_mutex_t kesp_knob_lock;

struct kesp_knoblet_t {
  bool present;
  kesp_knoblet_kind_t knoblet_kind;
  const char *default_value;  // of the default knoblet
  const char *knoblet_param;  // the directory of a host knoblet, or the command template of a user knoblet
};

struct kesp_knob_t {
  kesp_knob_id_t knob_id;
  // The texts come through the message service, which may translate them, when they are first needed.
  bool name_loaded;
  char knob_name[60];
  bool description_loaded;
  char *knob_description;
  KnobValues values;
  kesp_knoblet_t knoblets[KESP_KNOBLET_COUNT];
};

// Null after a reported failure.
kesp_knob_t *kesp_knob_lookup_by_id(kesp_knob_id_t id);

const char *kesp_knob_fetch_name(const kesp_knob_t &knob);

// Reports an internal error about a setting, whose name is the message's first argument.
template <class... Arguments>
kesp_status_t misused(const kesp_knob_t &knob, KnobMsg message, Arguments... arguments) {
  report_error(message, kesp_knob_fetch_name(knob), arguments...);
  return TBS_ST_FAILED;
}

// The frame of an exported operation on one setting.
template <class Body>
kesp_status_t with_knob(kesp_knob_id_t id, Body body) {
  const Lock lock(kesp_knob_lock);
  const kesp_knob_t *knob = kesp_knob_lookup_by_id(id);
  return knob != nullptr ? catch_no_storage([&] { return body(*knob); }) : TBS_ST_FAILED;
}

}  // namespace dorvik
