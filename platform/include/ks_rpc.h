/*
 * RPC clients. UDP clients take replies up to the largest datagram. A TCP client whose peer has gone fails its calls:
 * it never raises SIGPIPE, and leaves the signal handlers and the signal mask alone.
 *
 * A creation that fails returns null and sets errno and the calling thread's creation error.
 *
 * Pointers must not be null unless a function says otherwise.
 */
#ifndef DORVIK_KS_RPC_H
#define DORVIK_KS_RPC_H

#include <rpc/rpc.h>

#include "sysutl.h" /* IWYU pragma: export */
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* Prepares the RPC layer of the process. */
void ks_system_init(void);

/* A client on the caller's bound socket, which stays the caller's. It retransmits after each `wait`. */
CLIENT *ks_clntudp_create_sockaddr(const struct sockaddr *server, rpcprog_t program, rpcvers_t version,
                                   struct timeval wait, const int *fd);

/*
 * A client on the caller's connected socket, which stays the caller's. When *fd is -1 the client connects a socket of
 * its own, stores it in *fd, and closes it when it is destroyed. Buffer sizes of 0 choose the defaults.
 */
CLIENT *ks_clnttcp_create_sockaddr(const struct sockaddr *server, rpcprog_t program, rpcvers_t version, int *fd,
                                   u_int send_size, u_int receive_size);

/* A client that connects a socket of its own and stores it in *fd. It closes the socket when it is destroyed. */
CLIENT *sysutl_clnttcp_create_ext(const struct sockaddr *server, rpcprog_t program, rpcvers_t version, int *fd,
                                  u_int send_size, u_int receive_size);

/* A client for a program that the host's port mapper knows. `transport` is "tcp" or "udp". */
CLIENT *ks_clnt_create(const char *host, rpcprog_t program, rpcvers_t version, const char *transport);

typedef struct ks_rpc_createerr_t {
  enum clnt_stat status;
  int error; /* the system error, when the status is RPC_SYSTEMERROR */
} ks_rpc_createerr_t;

/* Why the calling thread's last creation failed. */
ks_rpc_createerr_t ks_rpc_get_createerr(void);

/* The same as text, after `name` and without a newline. It is valid until the calling thread's next call. */
const char *ks_clnt_spcreateerror(const char *name);

/* Prints that text as an error. */
void ks_clnt_pcreateerror(const char *name);

/* Prints `text` and the error of the client's last call. */
void ks_clnt_perror(CLIENT *client, const char *text);

TBS_END_DECLS

#endif
