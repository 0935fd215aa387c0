#include "llist.h"

void llist_d_insert(llist_d_t *list, llist_d_elem_t *element, void *owner) {
  *element = {.next = nullptr, .prev = list->tail, .owner = owner};
  (list->tail != nullptr ? list->tail->next : list->head) = element;
  list->tail = element;
}

void llist_d_remove(llist_d_t *list, llist_d_elem_t *element) {
  (element->prev != nullptr ? element->prev->next : list->head) = element->next;
  (element->next != nullptr ? element->next->prev : list->tail) = element->prev;
  element->next = nullptr;
  element->prev = nullptr;
}
