#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "sysutl.h"

namespace dorvik {

// A socket that is bound as kesp_bindport binds it. Every failure is TBS_ST_FAILED and leaves nothing open.
kesp_status_t kesp_alloc_one_socket(int family, int type, uint32_t program, bool use_range, bool report_failures,
                                    kesp_sock_desc_t *made);

bool read_local_address(int fd, ks_sockaddr_storage_t &address, bool report_failures);

}  // namespace dorvik
