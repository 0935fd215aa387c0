// The remote-build server's texts for its control file. The library prints none of them.
#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

constexpr MsgTexts<int, 36> kTexts(
    {
        {0, "Illegal host specification - * conflicts with host\n"},
        {1, "Option -host requires arguments\n"},
        {2, "Missing group specification - allow any group\n"},
        {3, "Missing user and group specification\n"},
        {4, "Invalid user or group name\n"},
        {5, "Missing idle specification\n"},
        {6, "Option -idle requires an integer argument between 0 and 100\n"},
        {7, "Error in -time option\n"},
        {8, "Unrecognized option: %s\n"},
        {9, "Build server control file rule specification usage:\n"},
        {10, "    [ -host hostname[,hostname] | \n"},
        {11, "      -user {username | userid | *}[.{groupname | groupid | *}] | \n"},
        {12, "      -time integer_start_hour:integer_start_min,integer_end_hour:integer_end_min ... | \n"},
        {13, "      -idle integer[%%]  ]\n"},
        {14, "-host "},
        {15, "*"},
        {16, "."},
        {17, "%d%"},
        {18, "%d:%d"},
        {19, " -time "},
        {20, " -idle "},
        {21, "%%"},
        {22, "Unknown host %s\n"},
        {23, "Unable to open file \"%s\" error %s\n"},
        {24, "Unable to contact rstatd\n"},
        {25, "Line %s overflowed internal buffer\n"},
        {26, "Build server control file %s does not exist. No restrictions on remote building on this host\n"},
        {27, "Option -power requires a floating point argument\n"},
        {28, "Invalid power specification - must be greater than 0.0\n"},
        {29, "Build server control file power specification usage: -power floating-point-number\n"},
        {30, "Illegal use of power specification and permission specifications.\n"},
        {31, "load avg= %5.2f, power= %5.2f, power_avg= %10.2f\n"},
        {32, "Setting bldsvr_power_spec= %10.2f\n"},
        {33, "1 min load avg = %5d\n"},
        {34, "Power specification = %10.2f\n"},
        {35, "!"},
    },
    {{0, 2}});

}  // namespace

constinit const kesp_msg_table_t _bldsvr_kesp_msg_table = kTexts.table(kFacility, "BLDSVR", 68);
