#include "lib/kesp/messages/poolmap_msg.h"

#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum PoolmapMsg;

constexpr MsgTexts<PoolmapMsg, 6> kTexts({
    {kBadTranslation, "Invalid KELB pool path translation \"%s\".\n"},
    {kNeedsSeparator, "A translation must end with the pathname separator.\n"},
    {kBadPrefix, "Invalid KELB pool mapping prefix \"%s\".\n"},
    {kBadTarget, "Invalid KELB pool mapping target \"%s\".\n"},
    {kTargetTooLong, "Expansion of target \"%s\" is too long.\n"},
    {kBadOption, "Invalid KELB pool mapping option \"%s\".\n"},
});

}  // namespace

constinit const kesp_msg_table_t _poolmap_kesp_msg_table = kTexts.table(kFacility, kPoolmapSubsystem, 69);
