/*
 * Doubly linked lists whose links lie inside their owners. A list of all zeros is empty. Pointers must not be null
 * unless a function says otherwise; an `owner`, which is only kept, may be.
 */
#ifndef DORVIK_LLIST_H
#define DORVIK_LLIST_H

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef struct llist_d_elem_t {
  struct llist_d_elem_t *next; /* null at the tail */
  struct llist_d_elem_t *prev; /* null at the head */
  void *owner;
} llist_d_elem_t;

typedef struct llist_d_t {
  llist_d_elem_t *head;
  llist_d_elem_t *tail;
} llist_d_t;

/* Links `element` at the tail. */
void llist_d_insert(llist_d_t *list, llist_d_elem_t *element, void *owner);
void llist_d_remove(llist_d_t *list, llist_d_elem_t *element);

TBS_END_DECLS

#endif
