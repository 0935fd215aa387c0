/*
 * The event loop of a server process. Any thread may register callbacks; one thread runs them. Pointers must not be
 * null unless a function says otherwise; an `argument`, which is only handed to its callback, may be.
 */
#ifndef DORVIK_RT_H
#define DORVIK_RT_H

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef struct rt_timer_t rt_timer_t;

typedef enum rt_event_t { RT_READ = 1 } rt_event_t;

/* Has `callback` run once, after `seconds`. The result identifies the timer until it fires; null on failure. */
rt_timer_t *rt_sched(void (*callback)(void *argument), void *argument, int seconds);

/*
 * Has `callback` run whenever `fd` is readable or at its end, in place of any earlier callback for that descriptor. A
 * null callback ends the watch. Nonzero on success.
 */
int rt_handle_fd(rt_event_t event, void (*callback)(int fd, void *argument), int fd, void *argument);

/*
 * One turn of the loop: waits at most `timeout_ms` (-1: no limit) for something to become due and runs its callbacks.
 * Returns how many ran, or -1 with errno set. Faults raised by callbacks pass to the caller.
 */
int rt_dispatch(int timeout_ms);

TBS_END_DECLS

#endif
