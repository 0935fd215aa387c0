#include "lib/kesp/messages/registry_msg.h"

#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum RegistryMsg;

constexpr MsgTexts<RegistryMsg, 100> kTexts(
    {
        {kCannotLoadConfig, "Trouble loading registry server config file, \"%s\".\n"},
        {kBadConfig, "Invalid registry config file format \"%s\".\n"},
        {kServerType, "Registry server type is \"%s\".\n"},
        {kTrouble, "Trouble contacting registry on host \"%s\": %s.\n"},
        {kPasswordPrompt, "Registry password: "},
        {kPrivilegedAccess, "Access for privileged modification of the\n"},
        {kWasDenied, "registry was denied.\n"},
        {kNoPassword, "The registry does not have a configured password.\n"},
        {kBadConfigRequest, "Bad registry configuration request with \"%s\".\n"},
        {kCacheStats,
         "rgy cache stats:\n"
         "\tstrings: %ld hits, %ld misses (%ld timo, %ld dtm %ld svrdtm %ld dtmsave %ld itemcoll %ld fills %ld repl)\n"
         "\tuuids: %ld hits, %ld misses (%ld timo, %ld dtm %ld svrdtm %ld dtmsave %ld itemcoll %ld fills %ld repl)\n"
         "\tgeneral: %ld idleflush %ld tsflush\n"},
        {kCacheStale, "rgy %s stale cache <%s,%s> in %s @ %lu, %ld: %lu, %ld, %s\n"},
        {kCacheFound, "rgy %s cache found <%s,%s> in %s @ %lu, %ld\n"},
        {kCacheMissing, "rgy %s cache missing <%s,%s> in %s @ %lu, %ld\n"},
        {kNotStandby, "\"%s\" is not a STANDBY registry server.\n"},
        {kCannotDemote, "Cannot demote MASTER registry server \"%s\".\n"},
        {kUnknownServerType, "Unrecognized registry server type.\n"},
        {kUnrecoverable,
         "Unrecoverable error has occurred. Administrator intervention is required to alter registry server type.\n"},
        {kNotPromoted, "The registry server was not promoted from a STANDBY server.\n"},
        {kCannotStart, "Unable to start registry service on host \"%s\": %s.\n"},
    },
    {{0, 1}, {77, 2}});

}  // namespace

constinit const kesp_msg_table_t _registry_kesp_msg_table = kTexts.table(kFacility, kRegistrySubsystem, 51);
