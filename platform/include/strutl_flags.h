/* Sets of flags as lists of names. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_STRUTL_FLAGS_H
#define DORVIK_STRUTL_FLAGS_H

#include <rpc/rpc.h>
#include <stddef.h>
#include <stdint.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef struct strutl_flag_item_t {
  const char *name;
  uint32_t value;
} strutl_flag_item_t;

/* The name as xdr_ez_string8 codes it, then the value. */
bool_t xdr_strutl_flag_item_t(XDR *xdrs, strutl_flag_item_t *item);

/*
 * Joins the names of the flags that are set; bits without a name follow as one "0x" number. A mask of 0 gives the name
 * of the value 0, if any. The text is valid until the calling thread's next call.
 */
const char *strutl_flags_to_str(uint32_t mask, const char *separator, const strutl_flag_item_t *table, size_t count);

/* Reads such a text, regardless of case and of white space around the names. 0 when any name is unknown. */
uint32_t strutl_flags_from_str(const char *text, const char *separators, const strutl_flag_item_t *table, size_t count);

TBS_END_DECLS

#endif
