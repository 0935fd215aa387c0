#include "vnthread.h"

#include <pthread.h>

#include <cstdlib>

#include "pfm.h"

void vnthread_mutex_lock(vnthread_mutex_t *mutex) {
  if (pthread_mutex_lock(mutex) != 0) pfm_panic("platform/vnthread", __LINE__);
}

void vnthread_mutex_unlock(vnthread_mutex_t *mutex) {
  if (pthread_mutex_unlock(mutex) != 0) pfm_panic("platform/vnthread", __LINE__);
}

int vnthread_mutex_trylock(vnthread_mutex_t *mutex) { return pthread_mutex_trylock(mutex); }

void vnthread_once(vnthread_once_t *once, void (*initialise)()) { pthread_once(once, initialise); }

int vnthread_key_create(vnthread_key_t *key, void (*destructor)(void *value)) {
  return pthread_key_create(key, destructor);
}

void *vnthread_get_tls(vnthread_key_t key) { return pthread_getspecific(key); }

int vnthread_set_tls(vnthread_key_t key, void *value) { return pthread_setspecific(key, value); }

void *vnthread_alloc_tls(size_t size) { return std::calloc(1, size); }

void vnthread_free_tls(void *value) { std::free(value); }
