/*
 * The scheduler's call timeout, and a stand-alone RPC client beside the handles of sched_c_clnt.h. Where an operation
 * takes a client, null means sched_clnt. No lock guards the two variables: set them before other threads call.
 */
#ifndef DORVIK_SCHED_CLNT_H
#define DORVIK_SCHED_CLNT_H

#include <rpc/rpc.h>
#include <stdint.h>

#include "kesp_base.h" /* IWYU pragma: export */
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* Of every scheduler call; 25 seconds at first. */
extern struct timeval sched_timeout;

/* The client that was opened last, until it is closed. */
extern CLIENT *sched_clnt;

/*
 * Opens a client through the port mapper of `server`, over TCP or else UDP. Program 0 means 1, and version 0 means 2.
 * Null after a reported failure; a null server is reported as missing.
 */
CLIENT *sched_open_transport(const char *server, uint32_t program, uint32_t version);

#define SCHED_ERROR_TEXT_SIZE 256

/*
 * The same for program 1, version 2. *status is 0, or -1 with the reason in `error`. Four arguments are not used, and
 * `error` and `status` may be null.
 */
CLIENT *sched_open_service(const char *server, const void *unused1, const void *unused2, const void *unused3,
                           const void *unused4, char error[SCHED_ERROR_TEXT_SIZE], int *status);

void sched_close_transport(CLIENT *client);

/* Releases a decoded reply. A null routine or reply releases nothing and gives 0. */
bool_t sched_free_result(CLIENT *client, xdrproc_t routine, void *result);

/* The first sets sched_timeout and the client's timeout, the second its wait before a retransmission. Both return 1. */
int sched_change_timeout(CLIENT *client, long seconds, long microseconds);
int sched_change_retry_timeout(CLIENT *client, long seconds, long microseconds);

/* Prints the client's last error; without any client, the system error. A null text prints as empty. Returns 1. */
int sched_clnt_perror(CLIENT *client, const char *text);

/* Hooks for transports that need setting up or securing. They do nothing here. */
int sched_rpc_init(void);          /* returns 1 */
int sched_namebroker(void);        /* returns 0 */
int sched_secure_transport(void);  /* returns 0 */
int sched_client_rpc_number(void); /* returns 1 */
void sched_secure_install(void);
void sched_secure_uninstall(void);
void sched_unsecure_transport(void);

TBS_END_DECLS

#endif
