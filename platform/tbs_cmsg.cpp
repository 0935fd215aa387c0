#include "tbs_cmsg.h"

#include "imsg.h"
#include "platform/common/msg_table.h"

namespace {

constexpr dorvik::MsgTexts<tbs_cmsg_t, 101> kTexts({
    {TBS_CMSG_TEXT, "%s"},
    {TBS_CMSG_END_OF_LINE, "\n"},
    {TBS_CMSG_CANNOT_OPEN, "Unable to open \"%s\": %s.\n"},
    {TBS_CMSG_CANNOT_READ, "Unable to read \"%s\": %s.\n"},
    {TBS_CMSG_BUFFER_TOO_SMALL, "A text does not fit its buffer.\n"},
    {TBS_CMSG_FAILED, "Operation \"%s\" failed: %s.\n"},
    {TBS_CMSG_FAILED_FOR, "Operation \"%s\" failed for \"%s\": %s.\n"},
    {TBS_CMSG_UNHANDLED_OPTION, "Unable to process an option.\n"},
});

}  // namespace

constinit const imsg_table_t _tbs_cmsg_tbs_msg_table = kTexts.table("tbs_lib", "cmsg", 1);
