/* The storage in which operations hand texts to the calling thread. */
#ifndef DORVIK_TLS_IMPL_H
#define DORVIK_TLS_IMPL_H

#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* Buffer sizes, with the terminator. */
#define RGY_REGION_SIZE 33
#define RGY_HOSTNAME_SIZE 64

typedef struct kesp_tls_block_t {
  char default_region[RGY_REGION_SIZE];
  char default_registry_host[RGY_HOSTNAME_SIZE];
} kesp_tls_block_t;

/* The calling thread's block, made on first use and freed when the thread ends. Never null: failure ends the process.
 */
kesp_tls_block_t *kesp_tls_get(void);

/* 1 once any thread has obtained its block, else 0. */
int kesp_initialized(void);

TBS_END_DECLS

#endif
