#include "lib/kesp/messages/kesp_msg.h"

#include "kesp_base.h"
#include "lib/kesp/report.h"
#include "platform/common/msg_table.h"

using namespace dorvik;

namespace {

using enum KespMsg;

constexpr MsgTexts<KespMsg, 133> kTexts(
    {
        {kNoSocket, "can't create a socket: %s\n"},
        {kGetsockname, "getsockname: %s\n"},
        {kNoServicePort, "Unable to get port for service \"%s\".\"%s\": %s; assuming %d\n"},
        {kUnknownHost, "Unknown host '%s': %s\n"},
        {kNoBroker, "Unable to find kesp_server on host '%s'\n"},
        {kCannotContact, "Unable to contact kesp_server on host '%s'\n"},
        {kBadSwitch, "Invalid syntax for switch: %s"},
        {kConnectFailed, "connect failed: %s\n"},
        {kNoPortInRange, "Unable to allocate port in specified range: %d, %d\n"},
        {kClientOnly,
         "The Norvane host '%s' is installed in a client-only\n"
         "configuration. It cannot be contacted for Norvane services.\n"},
        {kUnhandledHostOption, "No handler for recognized hostinfo option \"%s\"\n"},
        {kNotGenericService,
         "Can not use generic services kesp handle to find a non-generic server (program number: %lu).\n"},
        {kServerNotFound, "Unable to find %s (uuid: %s path: %s) in kesp_server on host %s.\n"},
        {kNotPrivileged, "Only privileged users may perform server administration.\n"},
        {kNoConnection, "Unable to create connection to %s on host %s.\n"},
        {kSocketInfo, "Socket info: family = %s, fd = %d, port = %d, protocol = %s.\n"},
        {kNoIpv6Socket, "can't create AF_INET6 socket.\n"},
        {kSocketAllocated, "Successfully allocated socket.\n"},
        {kIpv4Only, "Environment variable only allows AF_INET4 sockets.\n"},
        {kIpv6Only, "Environment variable only allows AF_INET6 sockets.\n"},
        {kSubstitutionEnabled, "Server group list substitution enabled, cache lifetime = %d\n"},
        {kSubstitutionUnsupported,
         "Server group list substitution configured but not supported.  Using client-provide group lists\n"},
    },
    {{0, 10},
     {8, 12},
     {11, 14},
     {12, 15},
     {25, 16},
     {32, 17},
     {58, 18},
     {96, 20},
     {103, 23},
     {108, 24},
     {110, 25},
     {127, 27}});

}  // namespace

constinit const kesp_msg_table_t _kesp_kesp_msg_table = kTexts.table(kFacility, kKespSubsystem, 64);
