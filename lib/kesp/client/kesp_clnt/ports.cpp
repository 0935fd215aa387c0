/*
 * Works out which local ports certain server programs have to use, and binds sockets within them.
 * The limits come from runtime parameters and, for the shipping server, from the environment as a
 * fallback; they are kept in static objects once found. kesp_bindport() tries the ports of a range
 * in ascending order, and binds to the address as given when the program has no range or the
 * caller wants none.
 */
#include "lib/kesp/client/kesp_clnt/ports.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_cmsg.h"
#include "tbs_product.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

std::optional<long> parameter(uint32_t index) {
  int32_t value = 0;
  return kesp_get_rt_param(index, &value) == TBS_ST_OK ? std::optional<long>(value) : std::nullopt;
}

// Text that is not a number reads as 0, which make_range() rejects like a missing bound.
std::optional<long> environment_number(const char *name) {
  char value[256];
  return getenv_safe(name, value, sizeof value) != nullptr ? std::optional(std::strtol(value, nullptr, 10))
                                                           : std::nullopt;
}

// The shipping server's range. The parameter file is read once; the environment until it gives a range.
class ShippingRange {
 public:
  std::optional<PortRange> get() {
    if (!file_read_) {
      const std::optional<long> lowest = parameter(KESP_RT_TVSHP_MIN_PORT);
      const std::optional<long> highest = parameter(KESP_RT_TVSHP_MAX_PORT);
      file_read_ = true;
      // Set even if the two bounds make no usable range, so that a bad pair in the file also keeps
      // the environment from being consulted.
      file_has_bounds_ = lowest && highest;
      range_ = make_range(lowest, highest, parameter(KESP_RT_TVSHP_STRICT) == 1);
    }
    if (!range_ && !file_has_bounds_) {
      range_ = make_range(environment_number("NORVANE_MIN_PORT"), environment_number("NORVANE_MAX_PORT"), true);
    }
    return range_;
  }

 private:
  static constexpr long kFirstPort = 1026;

  static std::optional<PortRange> make_range(std::optional<long> lowest, std::optional<long> highest, bool strict) {
    // A lower bound above 65535 is refused here because the cast below would wrap it to a small
    // port.
    if (!lowest || !highest || *lowest >= *highest || *lowest == 0 || *highest <= 0 || *lowest > UINT16_MAX) {
      return std::nullopt;
    }
    // Bounds of 500 and 2000 become 1026 to 2000, and an upper bound of 70000 becomes 65535. With
    // 100 and 900 the result is 1026 to 900, a range without ports, which still counts as a range.
    return PortRange{static_cast<uint16_t>(std::max(*lowest, kFirstPort)),
                     static_cast<uint16_t>(std::min<long>(*highest, UINT16_MAX)), strict};
  }

  std::optional<PortRange> range_;
  bool file_read_ = false;
  bool file_has_bounds_ = false;
};

// The one port of an administration server, which is looked up once whatever that gives.
struct SinglePort {
  uint32_t parameter_index;
  long first_allowed;
  long last_allowed;
  bool tried = false;
  uint16_t port = 0;

  std::optional<PortRange> get() {
    if (!std::exchange(tried, true)) {
      const long configured = parameter(parameter_index).value_or(0);
      // Zero or a missing parameter means no fixed port. Other values are moved into the allowed
      // span: for the admin server 80 becomes 1024 and 70000 becomes 65533.
      if (configured != 0) port = static_cast<uint16_t>(std::clamp(configured, first_allowed, last_allowed));
    }
    return port != 0 ? std::optional(PortRange{port, port, false}) : std::nullopt;
  }
};

// Guarded by kesp_call_lock.
constinit ShippingRange shipping_range;
constinit SinglePort admin_port{KESP_RT_VNADM_SVR_PORT, 1024, 65533};
constinit SinglePort replication_admin_port{KESP_RT_TVADM_SVR_PORT, 1025, 65534};

}  // namespace

namespace dorvik {

// kesp_bindport() calls this with the lock already held, so the lock is taken twice by one thread.
std::optional<PortRange> port_range_of(uint32_t program) {
  const Lock lock(kesp_call_lock);
  switch (program) {
    case KESP_PROG_SHIPPING:
      return shipping_range.get();
    case KESP_PROG_ADMIN:
      return admin_port.get();
    case KESP_PROG_REPLICATION_ADMIN:
      return replication_admin_port.get();
    default:
      return std::nullopt;
  }
}

}  // namespace dorvik

// Returns 0 and leaves the outputs untouched when the program has no range.
int kesp_bindport_has_port_range(uint32_t program, uint16_t *lowest, uint16_t *highest, int32_t *strict) {
  const std::optional<PortRange> range = port_range_of(program);
  if (!range) return 0;
  deliver(lowest, range->lowest);
  deliver(highest, range->highest);
  deliver(strict, range->strict);
  return 1;
}

kesp_status_t kesp_bindport(int fd, sockaddr *address, socklen_t length, uint32_t program, int use_range,
                            int report_failures) {
  if (address == nullptr) return TBS_ST_INVALID;
  // Held across the whole trial, so that two threads never race through one range.
  const Lock lock(kesp_call_lock);
  const std::optional<PortRange> range = use_range ? port_range_of(program) : std::nullopt;
  if (!range) {
    if (bind(fd, address, length) == 0) return TBS_ST_OK;
    if (report_failures) report_shared(kKespSubsystem, TBS_CMSG_FAILED, "bind", imsg_strerror(errno));
    return TBS_ST_FAILED;
  }

  // The counter is an int because a 16-bit one would wrap after 65535 and never end the loop. An
  // empty range skips the loop and ends in TBS_ST_NO_PORT. Any bind error, not just a port in use,
  // moves on to the next port.
  for (int port = range->lowest; port <= range->highest; ++port) {
    sysutl_sockaddr_set_port(address, static_cast<uint16_t>(port));
    if (bind(fd, address, length) == 0) return TBS_ST_OK;
  }
  report_error(KespMsg::kNoPortInRange, range->lowest, range->highest);
  return TBS_ST_NO_PORT;
}
