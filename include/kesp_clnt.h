/*
 * The client of the location broker that runs on every host.
 *
 * Any thread may call these operations; all broker traffic of a process is serialised on kesp_call_lock. A null or
 * empty host name means the local host. Unless an operation says otherwise, a remote call that fails is reported and
 * gives TBS_ST_RPC_FAILED, a status of the broker is passed up, and a missing argument gives TBS_ST_INVALID.
 */
#ifndef DORVIK_KESP_CLNT_H
#define DORVIK_KESP_CLNT_H

#include <sys/time.h>

#include "llist.h"
#include "stg.h"
#include "vnthread.h"
#include "xdr_kesp.h"

TBS_BEGIN_DECLS

/* Recursive. Hold it while calling through the RPC client of a handle. */
extern vnthread_mutex_t kesp_call_lock;

/* Protocol indexes, and their names: null, "udp", "tcp". */
enum { KESP_PROTO_NONE = 0, KESP_PROTO_UDP = 1, KESP_PROTO_TCP = 2, KESP_PROTO_COUNT = 3 };
extern const char *const kesp_protocol_names[KESP_PROTO_COUNT];

/* Credential modes. Every nonzero mode means the caller's own credentials. */
enum { KESP_CRED_ANONYMOUS = 0, KESP_CRED_CALLER = 1 };

/* --- Handles --- */

/* The first IPv4 and the first IPv6 address of a host, in the name service's order. Unused slots are zero. */
typedef struct kesp_server_addr_t {
  uint32_t addr_count;
  ks_sockaddr_storage_t addrs[KESP_MAX_PORTS];
} kesp_server_addr_t;

/* The connection to one broker, shared by all its holders. It belongs to the handle cache, under kesp_call_lock. */
typedef struct kesp_cached_handle_t {
  uint32_t seq;        /* of the next request */
  uint32_t uniquifier; /* fresh for each RPC client */
  kesp_server_addr_t server_addr;
  CLIENT *clnt; /* null while the handle is idle and has had to give up its socket */
  char *host;
  time_t last_contact;
  time_t last_release;
  struct kesp_cached_handle_t *hash_next;
  llist_d_elem_t lru_elem;
  int32_t refcount;
  int32_t bucket; /* -1 while the handle is not in the cache */
  int32_t fd;
  int32_t protocol;
  int32_t cred_mode;
  clnt_hostinfo_t *hostinfo; /* the host's information, once it has been fetched */
  int32_t generic;           /* 1 for a generic-service handle */
  uint32_t version;          /* the broker's protocol version */
  uint32_t generic_prog;     /* the program of a generic-service handle, else 0 */
} kesp_cached_handle_t;

typedef struct kesp_handle_t {
  kesp_cached_handle_t *cached;
  struct timeval timeout; /* of every call made through this handle; 25 seconds at first */
} kesp_handle_t;

/*
 * Each acquires a handle to the broker of `host`, to be released with kesp_free_handle. Unless they are given, the
 * protocol is UDP and the credentials are anonymous. Any protocol other than UDP and TCP ends the process. The broker
 * is contacted unless that happened less than 5 seconds ago. After a failure *handle is null:
 *
 *   TBS_ST_NOT_FOUND   no such host
 *   TBS_ST_NAMES_BUSY  the name service cannot answer now
 *   TBS_ST_RPC_FAILED  the broker does not answer, or the local host is a client-only installation
 *   TBS_ST_MISMATCH    the broker speaks an unknown protocol version
 *   TBS_ST_NO_STORAGE
 *   TBS_ST_FAILED      no socket, connection, RPC client or credentials
 *
 * `quiet` suppresses the reports of an unusable host, but not those of socket and connection failures.
 */
kesp_status_t kesp_get_handle(const char *host, kesp_handle_t **handle);
kesp_status_t kesp_get_handle_proto(const char *host, int32_t protocol, kesp_handle_t **handle);
kesp_status_t kesp_get_handle_prim(const char *host, int32_t cred_mode, kesp_handle_t **handle);
kesp_status_t kesp_get_handle_prim_proto(const char *host, int32_t protocol, int32_t cred_mode, int quiet,
                                         kesp_handle_t **handle);

/*
 * A handle that finds generic services only. Over TCP it connects from within the port range of `program`, when that
 * range is strict.
 */
kesp_status_t kesp_get_generic_service_handle(const char *host, int32_t protocol, uint32_t program,
                                              kesp_handle_t **handle);

/*
 * Releases a handle; null is ignored. Its connection stays cached: at most five are idle, two of them with their
 * socket. In a process that runs the event loop, each is closed after 60 idle seconds.
 */
void kesp_free_handle(kesp_handle_t *handle);

/* Closes the connections that have been idle for more than 60 seconds. */
void kesp_free_cached_handles(void);

/* These three take a live handle. The client stays the handle's. */
CLIENT *kesp_get_rpc_clnt(const kesp_handle_t *handle);
void kesp_get_addr(const kesp_handle_t *handle, kesp_server_addr_t *addresses);
uint32_t kesp_get_server_protocol_version(const kesp_handle_t *handle);

/*
 * The broker port, the same for every host and for the life of the process: that of the service "kesp", else
 * "norvane"; 371 when neither is known or the host's private directory holds ".kesp_well_known_port".
 */
kesp_status_t kesp_get_port(const char *host, uint16_t *port);

/* --- Sockets and port ranges --- */

/* The programs whose ports can be configured. */
#define KESP_PROG_SHIPPING 390520U
#define KESP_PROG_ADMIN 390523U
#define KESP_PROG_REPLICATION_ADMIN 390529U

typedef struct kesp_sock_desc_t {
  int32_t fd;
  ks_sockaddr_storage_t addr; /* the bound address */
  int32_t protocol;
} kesp_sock_desc_t;

/*
 * 1 with the range of a program, or 0 with the outputs untouched. Only the shipping server's range can be strict. A
 * range that has been found is kept for the life of the process.
 */
int kesp_bindport_has_port_range(uint32_t program, uint16_t *lowest, uint16_t *highest, int32_t *strict);

/*
 * With `use_range`, binds to the first free port of the program's range and leaves that port in `address`;
 * TBS_ST_NO_PORT when none is free. Without it, or without a range, binds `address` as it is; TBS_ST_FAILED, reported
 * if `report_failures` is set, when that fails.
 */
kesp_status_t kesp_bindport(int fd, struct sockaddr *address, socklen_t length, uint32_t program, int use_range,
                            int report_failures);

/*
 * Makes a bound IPv6 socket and then a bound IPv4 socket of `type`, SOCK_STREAM or SOCK_DGRAM, as far as the host and
 * NORVA_IP_VERSION allow. The caller closes them. TBS_ST_FAILED, with a count of 0, when neither could be made.
 */
kesp_status_t kesp_alloc_sockets(int type, int use_range, uint32_t program, kesp_sock_desc_t sockets[KESP_MAX_PORTS],
                                 uint32_t *count);

/* TBS_ST_FAILED for more than KESP_MAX_PORTS sockets, or for a socket that is neither IPv4 nor IPv6. */
kesp_status_t kesp_port_list_from_socket_vec(const kesp_sock_desc_t *sockets, uint32_t count,
                                             kesp_server_port_list_t *list);
kesp_status_t kesp_server_port_from_desc(const kesp_sock_desc_t *socket, kesp_server_port_t *port);

/* Prints one line that describes a socket. */
void kesp_print_socket_info(const kesp_sock_desc_t *socket);

/* The run-time parameters, named as in config/services/kesp_rt_params.conf. */
enum {
  KESP_RT_TCP_RCV_BUF_SZ = 0,
  KESP_RT_UDP_RCV_BUF_SZ = 1,
  KESP_RT_RGY_FLUSH_INTERVAL = 2,
  KESP_RT_IDLE_SLOPE = 3,
  KESP_RT_VNADM_SVR_PORT = 4,
  KESP_RT_TVADM_SVR_PORT = 5,
  KESP_RT_TVSHP_MIN_PORT = 6,
  KESP_RT_TVSHP_MAX_PORT = 7,
  KESP_RT_TVSHP_STRICT = 8,
  KESP_RT_NORVANE_VIEW_UDP_BUFFER_SIZE = 9,
  KESP_RT_SUPPRESS_LONG_LIVED_KELBRPC_SERVERS = 10,
  KESP_RT_NORVANE_VIEW_RDDIR_CACHE_PERCENT = 11,
  KESP_RT_MAX_RGY_WORKER_THREADS = 12,
  KESP_RT_COUNT = 13
};

/*
 * Reads the first digits after a parameter's name; a number too large for 32 bits reads as the largest that fits.
 * TBS_ST_NO_FILE when the file or the name is missing, TBS_ST_FAILED for a bad index or no digits; *value is then 0.
 */
kesp_status_t kesp_get_rt_param(uint32_t index, int32_t *value);

/* --- Host information --- */

/* Frees the strings of a record that kesp_hostinfo filled. The pointers are left as they are. */
void kesp_hostinfo_free(clnt_hostinfo_t *info);

TBS_END_DECLS

#endif
