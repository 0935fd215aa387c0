/* The programs that a generic-service handle may find. */
#ifndef DORVIK_KESP_CONF_COMMON_H
#define DORVIK_KESP_CONF_COMMON_H

#include <stdint.h>

#include "kesp_base.h" /* IWYU pragma: export */
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* 1 for a generic-service program, else 0. */
int kesp_utl_is_generic_service_prog(uint32_t program);

TBS_END_DECLS

#endif
