/*
 * The run time of generated records: strings, optional items and arrays.
 *
 * Decoding fills null pointers with blocks from malloc, and takes storage only as the data arrives, whatever a length
 * or count claims. Free mode releases the blocks and clears the pointers, also after a decoding that failed.
 *
 * A pointer given to a routine must not be null unless the routine says otherwise.
 */
#ifndef DORVIK_XDR_EZ_H
#define DORVIK_XDR_EZ_H

#include <rpc/rpc.h>
#include <stddef.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* A maximum length or count that limits nothing. */
#define XDR_NO_LIMIT 0xffffffffU

typedef bool_t (*xdr_ez_item_proc_t)(XDR *xdrs, void *item);

/* A boolean, then the string when the pointer is not null. */
bool_t xdr_ez_string8(XDR *xdrs, char **text, u_int max_length);

/* A boolean, then the item when the pointer is not null. */
bool_t xdr_ez_pointer(XDR *xdrs, void **item, size_t size, xdr_ez_item_proc_t code_item);

/* The elements alone: the record has coded `count` just before. An array that fails to decode stays null. */
bool_t xdr_ez_array(XDR *xdrs, void **elements, u_int count, size_t size, xdr_ez_item_proc_t code_item);

/* A boolean, then the elements when *place, which points to the array pointer, is not null. */
bool_t xdr_ez_p2array(XDR *xdrs, void ***place, u_int count, size_t size, xdr_ez_item_proc_t code_item);

TBS_END_DECLS

#endif
