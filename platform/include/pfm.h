/*
 * Faults. A fault is a status that is raised instead of returned. It unwinds the raising thread's stack as a C++
 * exception, so every scope on the way releases what it holds. A fault that nobody catches ends the process.
 *
 * Pointers must not be null unless a function says otherwise; an `argument`, which is only handed to its callback,
 * may be.
 */
#ifndef DORVIK_PFM_H
#define DORVIK_PFM_H

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* What pfm_raise throws. C++ may catch it directly; C uses pfm_catch. */
typedef struct pfm_fault_t {
  tbs_status_t status;
} pfm_fault_t;

/* The process has been asked to stop. */
#define PFM_FAULT_QUIT 4U

__attribute__((noreturn)) void pfm_raise(tbs_status_t status);

/* Runs `body`. Returns the status of a fault that it raised, or 0 when it returned. */
tbs_status_t pfm_catch(void (*body)(void *argument), void *argument);

/*
 * Posts an asynchronous fault to the calling thread; a signal handler may call it. The fault is raised at the thread's
 * next safe point: an outermost pfm_enable, which the event loop passes before and after it waits. Where this library
 * was loaded with dlopen, the thread must have passed one before.
 */
void pfm_post(tbs_status_t status);

/* Posted faults are held back between these two calls. They nest. */
void pfm_inhibit(void);
void pfm_enable(void);

/* Both report a broken invariant and abort the process. */
__attribute__((noreturn)) void pfm_panic(const char *source, int line);
__attribute__((noreturn)) void pfm_assert_fail(const char *expression, const char *source, int line);

/* Has `handler` run when the process exits. */
void pfm_on_exit(void (*handler)(void *argument), void *argument);

TBS_END_DECLS

#endif
