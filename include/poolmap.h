/*
 * Pool maps translate the paths of a KELB's storage pools. As text a map is "prefix=target|prefix=target|...".
 *
 * A missing argument gives TBS_ST_INVALID, with nothing printed or written. Only the arrays of a map of no entries may
 * be null.
 */
#ifndef DORVIK_POOLMAP_H
#define DORVIK_POOLMAP_H

#include <stddef.h>
#include <stdint.h>

#include "kesp_base.h"
#include "stg.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* One side of one item. */
typedef struct poolmap_entry_t {
  char *entry_text;
  uint32_t entry_length;
  uint32_t entry_size; /* with the terminator */
} poolmap_entry_t;

/*
 * Parses a map into two arrays of *count entries, which live as long as `area`. With `check`, every prefix and target
 * must end with "/". After TBS_ST_INVALID, for a reported bad item, or TBS_ST_NO_STORAGE the outputs are untouched.
 */
kesp_status_t poolmap_crack_mapstring_and_check(const char *map, stg_area_t *area, int check, int32_t *count,
                                                poolmap_entry_t **prefixes, poolmap_entry_t **targets);

/* The same, always checked. */
kesp_status_t poolmap_crack_mapstring(const char *map, stg_area_t *area, int32_t *count, poolmap_entry_t **prefixes,
                                      poolmap_entry_t **targets);

/* The same for the option "poolmap" of a mount-option list, which it changes. Without one only *count is set, to 0. */
kesp_status_t poolmap_crack_mntopts(char *options, stg_area_t *area, int32_t *count, poolmap_entry_t **prefixes,
                                    poolmap_entry_t **targets);

/*
 * Replaces the first prefix that `path` begins with. Empty when there is none; TBS_ST_TOO_LONG when it does not fit.
 * In both translations a `count` of 0 or below is a map without items, and an item of the first `count` whose prefix
 * or target text is null is a missing argument.
 */
kesp_status_t poolmap_translate_pathname(const char *path, int32_t count, const poolmap_entry_t *prefixes,
                                         const poolmap_entry_t *targets, size_t size, char *result);

/*
 * Translates a pool directory, named without its closing "/". Every item whose prefix is the name so far replaces it,
 * in turn. Empty when none does; TBS_ST_TOO_LONG when it does not fit; TBS_ST_FAILED when a target is empty.
 */
kesp_status_t poolmap_translate_poolname(const char *pool, int32_t count, const poolmap_entry_t *prefixes,
                                         const poolmap_entry_t *targets, size_t size, char *result);

TBS_END_DECLS

#endif
