/*
 * Recursive mutexes, one-time initialisation and thread-specific storage. Pointers must not be null unless a function
 * says otherwise; a thread's value may be.
 */
#ifndef DORVIK_VNTHREAD_H
#define DORVIK_VNTHREAD_H

#include <pthread.h>
#include <stddef.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef pthread_mutex_t vnthread_mutex_t;
typedef pthread_once_t vnthread_once_t;
typedef pthread_key_t vnthread_key_t;

/* The first needs _GNU_SOURCE where it is used. */
#define VNTHREAD_MUTEX_INITIALIZER PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
#define VNTHREAD_ONCE_INIT PTHREAD_ONCE_INIT

void vnthread_mutex_lock(vnthread_mutex_t *mutex);
void vnthread_mutex_unlock(vnthread_mutex_t *mutex);

/* 0 when it has locked the mutex; it never waits. */
int vnthread_mutex_trylock(vnthread_mutex_t *mutex);

/* When it returns, `initialise` has run exactly once in the process. */
void vnthread_once(vnthread_once_t *once, void (*initialise)(void));

/* 0 on success. `destructor` runs with the value of each thread that ends having one. */
int vnthread_key_create(vnthread_key_t *key, void (*destructor)(void *value));

/* The calling thread's value, or null. */
void *vnthread_get_tls(vnthread_key_t key);

/* 0 on success. */
int vnthread_set_tls(vnthread_key_t key, void *value);

/* Zeroed storage for a thread's value, or null. */
void *vnthread_alloc_tls(size_t size);
void vnthread_free_tls(void *value);

TBS_END_DECLS

#endif
