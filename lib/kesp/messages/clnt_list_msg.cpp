#include "lib/kesp/messages/clnt_list_msg.h"

#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum ClntListMsg;

constexpr MsgTexts<ClntListMsg, 26> kTexts({
    {kCannotFlush, "Unable to force write client list file \"%s\": %s.\n"},
    {kCannotClose, "Unable to close client list file \"%s\": %s.\n"},
    {kEntering, "Entering function \"%s\"\n"},
    {kWroteLines, "Wrote %d lines to file %s\n"},
    {kNoHostinfo, "Unable to get host information for host \"%s\": %s.\n"},
    {kNoOsName, "No OS-Name info for server \"%s\".\n"},
    {kNoPlatformInfo, "Unable to get local host's platform information.\n"},
});

}  // namespace

constinit const kesp_msg_table_t _clnt_list_kesp_msg_table = kTexts.table(kFacility, kClntListSubsystem, 71);
