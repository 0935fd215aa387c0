// What all files of the broker client share.
#pragma once

#include <cstdint>
#include <string_view>

#include "kesp_clnt.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr Module kKespClnt{kKespSubsystem, "lib/kesp/client/kesp_clnt"};

// The broker's service description.
inline constexpr char cur_service_name[] = "kesp";
inline constexpr char cur_service_proto[] = "udp";
inline constexpr char cur_wk_config_file[] = ".kesp_well_known_port";
inline constexpr uint16_t cur_service_wk_port = 371;

// The index of a name in kesp_protocol_names, or KESP_PROTO_NONE.
inline int32_t protocol_index(std::string_view name) {
  for (int32_t index = KESP_PROTO_UDP; index < KESP_PROTO_COUNT; ++index) {
    if (name == kesp_protocol_names[index]) return index;
  }
  return KESP_PROTO_NONE;
}

}  // namespace dorvik
