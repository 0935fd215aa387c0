#include "lib/kesp/messages/timezone_msg.h"

#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum TimezoneMsg;

constexpr MsgTexts<TimezoneMsg, 14> kTexts({
    {kSuccess, "Success.\n"},
    {kError, "Unspecified error.\n"},
    {kBadVersion, "Incompatible data structure version.\n"},
    {kInvalidData, "Component contains invalid data.\n"},
    {kUnknownStatus, "Unknown clnt_tz_status_t code: (%1d)\n"},
    {kEndOfLine, "\n"},
    {kRefreshedFromData, "Successfully refreshed TZ cache from data.\n"},
    {kRefreshedFromRule, "Successfully refreshed TZ cache from rule.\n"},
    {kVariableUnset, "Environment variable '%s' is not defined.\n"},
    {kNoStorage, "Unable to allocate dynamic storage.\n"},
    {kUnknownState, "The timezone data cache is in an unknown state.\n"},
    {kNullParameter, "Unexpected NULL input parameter.\n"},
    {kCannotOpen, "Cannot open '%s' for reading.\n"},
});

}  // namespace

constinit const kesp_msg_table_t _clnt_timezone_kesp_msg_table = kTexts.table(kFacility, kTimezoneSubsystem, 73);
