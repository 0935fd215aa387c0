#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kKespSubsystem[] = "xdr/kesp";

enum class KespMsg {
  kNoSocket = 5,
  kGetsockname = 22,
  kNoServicePort = 25,
  kUnknownHost = 27,
  kNoBroker = 28,
  kCannotContact = 33,
  kBadSwitch = 58,
  kConnectFailed = 72,
  kNoPortInRange = 76,
  kClientOnly = 91,
  kUnhandledHostOption = 93,
  kNotGenericService = 102,
  kServerNotFound = 115,
  kNotPrivileged = 116,
  kNoConnection = 117,
  kSocketInfo = 119,
  kNoIpv6Socket = 120,
  kSocketAllocated = 121,
  kIpv4Only = 122,
  kIpv6Only = 123,
  kSubstitutionEnabled = 128,
  kSubstitutionUnsupported = 129,
};

inline const kesp_msg_table_t *table_of(KespMsg /*message*/) { return &_kesp_kesp_msg_table; }

}  // namespace dorvik
