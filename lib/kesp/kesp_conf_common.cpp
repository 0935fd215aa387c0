#include "kesp_conf_common.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kesp_clnt.h"

namespace {

constexpr uint32_t kesp_generic_server_prog_numbers[] = {KESP_PROG_SHIPPING};
constexpr size_t kesp_num_prog_numbers = std::size(kesp_generic_server_prog_numbers);

}  // namespace

int kesp_utl_is_generic_service_prog(uint32_t program) {
  return std::count(kesp_generic_server_prog_numbers, kesp_generic_server_prog_numbers + kesp_num_prog_numbers,
                    program) > 0;
}
