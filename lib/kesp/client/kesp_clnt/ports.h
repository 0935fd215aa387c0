#pragma once

#include <cstdint>
#include <optional>

namespace dorvik {

struct PortRange {
  uint16_t lowest;
  uint16_t highest;  // may lie below `lowest`, which has been raised to the first port allowed
  bool strict;       // connections to the broker come from the range too
};

std::optional<PortRange> port_range_of(uint32_t program);

}  // namespace dorvik
