/*
 * Storage. Heap blocks are interchangeable with those of malloc, because XDR routines release them in free mode. An
 * area holds blocks that are released all at once. Every allocation returns null when there is no storage.
 *
 * Pointers must not be null unless a function says otherwise. stg_realloc and stg_free take null as realloc and free
 * do.
 */
#ifndef DORVIK_STG_H
#define DORVIK_STG_H

#include <stddef.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

void *stg_malloc(size_t size);
void *stg_realloc(void *block, size_t size);
char *stg_strdup(const char *text);
void stg_free(void *block);

typedef struct stg_area_t stg_area_t;

stg_area_t *stg_area_create(void);

/* Releases the area and all its blocks. Null is ignored. */
void stg_area_delete(stg_area_t *area);

/* A zeroed block that lives as long as the area. */
void *stg_alloc(stg_area_t *area, size_t size);
char *stg_area_strdup(stg_area_t *area, const char *text);

TBS_END_DECLS

#endif
