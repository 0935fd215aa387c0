#include "lib/kesp/messages/knob_msg.h"

#include "kesp_base.h"
#include "lib/kesp/knob_catalogue.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum KnobMsg;

constexpr MsgTexts<KnobMsg, 138> kMessages(
    {
        {kBadId, "Internal error: knob ID (%d) is invalid.\n"},
        {kMissingId, "Internal error: unable to find knob with ID (%d).\n"},
        {kBadKnoblet, "Internal error: %s has invalid knoblet (%d).\n"},
        {kWrongType, "Internal error: %s accessed with incorrect type.\n"},
        {kNoDefault, "Internal error: %s apparently has no default knoblet.\n"},
        {kUnknownKind, "Internal error: unknown knoblet kind (%d).\n"},
        {kBadValue, "\"%s\" is an invalid value; %s expects values of type \"%s\".\n"},
        {kBadType, "Internal error: %s has an invalid type (%d).\n"},
        {kAbsentKnoblet, "Internal error: %s does not have requested knoblet (%d).\n"},
        {kDefaultIsFixed, "Internal error: attempted to update default knoblet of %s.\n"},
        {kNoTemplate, "Internal error: user knoblet of %s has no command template.\n"},
        {kMustBeNonzero, "Values for %s must be non-zero (was %d).\n"},
        {kMustNotBeNegative, "Values for %s must be >= 0 (was %d).\n"},
        {kMustBeAtLeast, "Values for %s must be >= %d (was %d).\n"},
        {kMustBeAtMost, "Values for %s must be <= %d (was %d).\n"},
        {kMustBeBetween, "Values for %s must be >= %d and <= %d (was %d).\n"},
        {kMustBeOneOf, "Values for %s must be one of \"%s\" (was \"%s\").\n"},
        {kDuplicate, "Duplicate entries for \"%s\" detected in site config registry.\n"},
    },
    {{0, 1}, {132, 5}});

// The names and descriptions of the settings lie among the messages.
constexpr auto kTexts = [] {
  auto texts = kMessages;
  for (const KnobDeclaration &knob : kKnobCatalogue) {
    texts.put(KnobMsg{knob.name.index}, knob.name.text);
    texts.put(KnobMsg{knob.description.index}, knob.description.text);
  }
  return texts;
}();

}  // namespace

constinit const kesp_msg_table_t _kesp_knob_kesp_msg_table = kTexts.table(kFacility, kKnobSubsystem, 83);
