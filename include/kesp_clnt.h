/*
 * The client of the location broker that runs on every host.
 *
 * Any thread may call these operations; all broker traffic of a process is serialised on kesp_call_lock. A null or
 * empty host name means the local host, and a null path is sent as the empty path, except to kesp_get_local_path, for
 * which the path is a missing argument. Unless an operation says otherwise, a remote call that fails is reported and
 * gives TBS_ST_RPC_FAILED, a status of the broker is passed up, and a missing argument gives TBS_ST_INVALID, prints
 * nothing and sends nothing. The release operations ignore null.
 */
#ifndef DORVIK_KESP_CLNT_H
#define DORVIK_KESP_CLNT_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h> /* IWYU pragma: export */
#include <time.h>

#include "clnt_timezone.h"
#include "kesp_base.h"
#include "llist.h"
#include "stg.h"
#include "sysutl.h"
#include "tbs_decls.h"
#include "tbs_uuid.h"
#include "vnthread.h"
#include "xdr_base.h"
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

/* These three take a live handle; for null they give null, write nothing and give 0. The client stays the handle's. */
CLIENT *kesp_get_rpc_clnt(const kesp_handle_t *handle);
void kesp_get_addr(const kesp_handle_t *handle, kesp_server_addr_t *addresses);
uint32_t kesp_get_server_protocol_version(const kesp_handle_t *handle);

/*
 * The broker port, the same for every host and for the life of the process: that of the service "kesp", else
 * "norvane"; 371 when neither is known or the host's private directory holds ".kesp_well_known_port". A port in
 * NORVANE_BROKER_PORT is that of "kesp"; a value that is not a port from 1 to 65535 leaves "kesp" unknown, without a
 * word of its own. It always succeeds: a null `port` receives nothing. When neither service is known, the process's
 * first call, made by its first acquisition for instance, prints one error:
 *
 *   Unable to get port for service "kesp"."udp": REASON; assuming 371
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
 * range that has been found is kept for the life of the process. A range that lies wholly below port 1026 is empty:
 * *lowest is above *highest. An output may be null, and is then not written.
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

/*
 * TBS_ST_FAILED for more than KESP_MAX_PORTS sockets, or for a socket that is neither IPv4 nor IPv6. `sockets` may be
 * null when `count` is 0.
 */
kesp_status_t kesp_port_list_from_socket_vec(const kesp_sock_desc_t *sockets, uint32_t count,
                                             kesp_server_port_list_t *list);
kesp_status_t kesp_server_port_from_desc(const kesp_sock_desc_t *socket, kesp_server_port_t *port);

/* Prints one line that describes a socket; nothing for null. */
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

/* --- Finding servers --- */

/*
 * Asks a broker where a server listens, and combines the ports with the broker's own addresses. TBS_ST_MISMATCH when
 * that gives no address. TBS_ST_FAILED when a generic-service handle is asked about another program, or an older broker
 * has no IPv4 address. After a failure the addresses are not to be used, whatever their count says.
 */
kesp_status_t kesp_find_server(kesp_handle_t *handle, const kesp_rpc_trait_t *trait, const tbs_uuid_t *uuid,
                               const char *path, kesp_server_addr_t *addresses);

typedef struct kesp_server_conn_t {
  uintptr_t caller_words[2];      /* never touched */
  kesp_server_addr_t server_addr; /* out */
  int32_t fd;                     /* out: the client's socket, or -1 */
  CLIENT *clnt;                   /* out: the caller destroys it, which closes the socket */
  int32_t retry_wait;             /* in: the seconds after which a UDP client retransmits */
  uintptr_t caller_word;          /* never touched */
  int32_t use_tcp;                /* in: 0 asks for UDP */
} kesp_server_conn_t;

/*
 * Finds a server through the broker of `host` and opens an RPC client to the first of its addresses that works.
 * `server_name` is for messages. TBS_ST_NOT_FOUND when the broker cannot be reached; else the status of the find, or
 * that of the first address.
 */
kesp_status_t kesp_connect_to_server(const char *host, const kesp_rpc_trait_t *trait, kesp_server_conn_t *connection,
                                     const tbs_uuid_t *uuid, const char *path, const char *server_name);

/* --- Server lists --- */

/*
 * Fetches the chunk of the broker's table that follows `cursor` into `buffer`, as kesp_server_entry_t records.
 * TBS_ST_FAILED when the broker neither moved on nor reached the end. Other failures leave the outputs untouched.
 */
kesp_status_t kesp_list_servers(kesp_handle_t *handle, uint32_t cursor, size_t size, void *buffer,
                                uint32_t *next_cursor, size_t *stored, int *eof);

/* The longest entry that a list of servers can hold, and the room for a name in it. */
#define KESP_MAX_SERVER_ENTRY_SIZE 1088
#define KESP_SERVER_NAME_SIZE 1026

/* The owner of each link in a list of servers. */
typedef struct kesp_server_list_elem_t {
  llist_d_elem_t link;
  kesp_server_entry_t entry;
} kesp_server_list_elem_t;

/* As a filter, this number matches any; so does a null uuid or name. */
#define KESP_ANY (-1)

/*
 * Makes `list` the servers that pass all filters, in table order. Release it with kesp_destroy_server_entry_list. After
 * a failure it is empty. TBS_ST_FAILED for a null list, and when the broker, before the end of its table, answers with
 * a cursor that this walk has asked from already (its start, 0, among them).
 */
kesp_status_t kesp_list_matching_servers(kesp_handle_t *handle, int32_t program, int32_t version, int32_t third,
                                         int32_t port, const tbs_uuid_t *uuid, int32_t pid, const char *name,
                                         llist_d_t *list);
void kesp_destroy_server_entry_list(llist_d_t *list);

typedef struct kesp_server_record_t {
  uint32_t cursor;
  kesp_rpc_trait_t trait;
  ks_sockaddr_storage_t addr;
  tbs_uuid_t uuid;
  int32_t state;
  int32_t pid;
  uint16_t name_len;
  char name[KESP_SERVER_NAME_SIZE];
} kesp_server_record_t;

/*
 * A listed server with a usable address, in a record that lives as long as `area`. Null when the broker has no address
 * of a family on which the server listens, there is no storage, or an argument is missing.
 */
kesp_server_record_t *kesp_get_server_entry(kesp_handle_t *handle, const kesp_server_list_elem_t *element,
                                            stg_area_t *area);

/* --- For the servers that a broker starts --- */

#define KESP_MSG_PREFIX_SIZE 1024

/*
 * Prepares the RPC layer and the locale, and makes "program(pid)" the prefix of all messages. `prefix` may be null; so
 * may `argv`, or its first element, which leaves the program without a name. Only that element is read, and `argc`
 * not at all.
 */
void kesp_common_server_init(int argc, char *const *argv, char prefix[KESP_MSG_PREFIX_SIZE]);

/* Sends all later messages to the file `name` in the product's log directory. A null name changes nothing. */
void kesp_setup_server_log_file(const char *name);

#define KESP_MAX_INHERITED_SOCKETS 8

/*
 * Takes the broker's switch, such as -S5:6,udp:7,tcp, off the end of the arguments. The first number is the lifeline:
 * when it becomes readable the event loop raises PFM_FAULT_QUIT. The others are the inherited sockets. TBS_ST_NOT_FOUND
 * when there is no switch. TBS_ST_FAILED for a bad or surplus item; *count then tells how many were taken before it.
 * Only the last of the *argc arguments is read: fewer than two, or null there as at the end of a vector, is no switch.
 */
kesp_status_t kesp_server_get_sockets(int *argc, char *const *argv,
                                      kesp_sock_desc_t sockets[KESP_MAX_INHERITED_SOCKETS], uint32_t *count);

/*
 * Each tells a broker about the calling process; a null handle means the local broker. Registration gives
 * TBS_ST_FAILED for sockets that make no port list.
 */
kesp_status_t kesp_register_server(kesp_handle_t *handle, const kesp_rpc_trait_t *trait, const tbs_uuid_t *uuid,
                                   const char *path, const kesp_sock_desc_t *sockets, uint32_t count);
kesp_status_t kesp_server_idle(kesp_handle_t *handle, int32_t value);
kesp_status_t kesp_server_busy(kesp_handle_t *handle, const tbs_uuid_t *uuid);
kesp_status_t kesp_server_alternate_uuid(kesp_handle_t *handle, const tbs_uuid_t *uuid);

/* The broker's service name, protocol, marker file and default port. An output may be null, and is then not written. */
void kespsvr_get_server_socket(const char **service, const char **protocol, const char **marker_file, uint16_t *port);

/* The type of the calling server. The library sets none: it is null. */
const char *kespsvr_get_server_type(void);

/* --- Host information --- */

/*
 * Fills `info` with copies, to be released with kesp_hostinfo_free; a copy for which there is no storage is null. The
 * local host is described without a broker when it is named null, "", "localhost", "127.0.0.1", "::1" or the name that
 * gethostname gives, in any case. Every other name is another host, though it may lead here: 127.0.0.2, 127.1,
 * "::ffff:127.0.0.1", "localhost." or an address of one of this host's interfaces is asked of the broker there, once
 * for each connection. `timeout`, 4 seconds for kesp_hostinfo, bounds the contact with that broker; the question
 * itself has 4 seconds. A failure gives:
 *
 *   TBS_ST_NOT_FOUND   no such host
 *   TBS_ST_NAMES_BUSY  the name service cannot answer now
 *   TBS_ST_RPC_FAILED  the contact fails: nothing listens at the broker port, which fails at once; nothing answers
 *                      within `timeout`; what answers there lacks the broker's program; or its answer cannot be read.
 *                      Or the broker does not answer the question within its 4 seconds
 *   TBS_ST_MISMATCH    the broker lacks the question's procedure, or speaks an unknown protocol version
 *   TBS_ST_FAILED      any other failure of the question, such as an answer to it that cannot be read; no socket, RPC
 *                      client or credentials
 *   TBS_ST_NO_STORAGE
 *   a status of the broker: in its answer to the contact, which leaves `info` untouched, or in its answer to the
 *   question, which clears `info`
 *
 * Other failures leave `info` untouched. None prints a line of its own: what may be printed is kesp_get_port's line, on
 * the first call of a process that does not know the broker port, and the reports of a socket or RPC client that
 * cannot be made.
 */
kesp_status_t kesp_hostinfo_timeout(const char *host, int timeout, clnt_hostinfo_t *info);
kesp_status_t kesp_hostinfo(const char *host, clnt_hostinfo_t *info);

/* Frees the strings. The pointers are left as they are. */
void kesp_hostinfo_free(clnt_hostinfo_t *info);

/*
 * TBS_ST_OK when the host's information can be had, else TBS_ST_FAILED; it prints what kesp_hostinfo would. The last
 * answer is remembered.
 */
kesp_status_t kesp_exist_check(const char *host);

typedef struct kesp_hostinfo_opts_t {
  int32_t no_servers; /* 1 for a client-only installation */
  char *rest;         /* the words that are not options, or null */
} kesp_hostinfo_opts_t;

/* Parses `extra`. TBS_ST_FAILED for an unknown option or an unclosed quote. Release with kesp_hostinfo_free_opts. */
kesp_status_t kesp_hostinfo_parse_opts(const clnt_hostinfo_t *info, kesp_hostinfo_opts_t *options);
void kesp_hostinfo_free_opts(kesp_hostinfo_opts_t *options);

#define KESP_REMOTE_BUILD_TEXT_SIZE 1024

/*
 * Asks a broker about a remote build. The numbers and texts, which are the broker's own, are delivered whatever status
 * it answers. A longer text is cut. An output may be null, and is then not written.
 */
kesp_status_t kesp_remote_build_request_hi(kesp_handle_t *handle, const char *name, uint32_t uid, uint32_t gid,
                                           int32_t *number1, int32_t *number2, time_t *time, int32_t *number3,
                                           char text1[KESP_REMOTE_BUILD_TEXT_SIZE],
                                           char text2[KESP_REMOTE_BUILD_TEXT_SIZE],
                                           char text3[KESP_REMOTE_BUILD_TEXT_SIZE]);

/* --- A broker's client list --- */

/*
 * Fetches one batch, to be released with kesp_clnt_list_get_free. Pass the returned cursor back for the next one; the
 * other numbers are the broker's own; `value` may be null. A failure leaves the outputs untouched.
 */
kesp_status_t kesp_clnt_list_get(kesp_handle_t *handle, int32_t arg1, uint32_t arg2, int32_t *cursor, int32_t *value,
                                 uint32_t *count, clnt_entry_t **entries);
void kesp_clnt_list_get_free(kesp_handle_t *handle, uint32_t count, clnt_entry_t **entries);

/*
 * Fetches one client, to be released with kesp_clnt_list_lookup_free. A failure prints nothing and leaves `entry`
 * untouched; TBS_ST_MISMATCH when the broker lacks the procedure.
 */
kesp_status_t kesp_clnt_list_lookup(kesp_handle_t *handle, const char *hostname, clnt_entry_t *entry);
void kesp_clnt_list_lookup_free(kesp_handle_t *handle, const clnt_entry_t *entry);

/*
 * Enters this host in the broker's list, unless some process of the host did so in the last six hours. A process
 * registers with at most two brokers, once each. A null handle registers nowhere.
 */
void kesp_clnt_list_register(kesp_handle_t *handle);

/* --- Queries and administration --- */

/* Tells a broker, the local one for a null handle, the scheduling parameters of the calling process. */
kesp_status_t kesp_sched_info(kesp_handle_t *handle, const tbs_uuid_t *uuid, const kesp_sched_params_t *params);

#define KESP_LOCAL_PATH_SIZE KS_CANON_PNAME_SIZE

/*
 * Asks a host for its own form of a path. Here a null or empty host is the one that the path names; TBS_ST_FAILED when
 * it names none. A null path, like a null buffer, gives TBS_ST_INVALID. TBS_ST_MISMATCH when the broker lacks the
 * procedure. A failure leaves the buffer untouched.
 */
kesp_status_t kesp_get_local_path(const char *host, const char *path, uint32_t param,
                                  char local_path[KESP_LOCAL_PATH_SIZE]);

/*
 * Copies a host's time zone for a year into the caller's record **info; when *info is null, only the status is asked
 * for. The host's broker is asked, that of the local host too, with 4 seconds for the contact and 4 for the question.
 * The statuses, and what may be printed, are those of kesp_hostinfo; a failure writes nothing.
 */
kesp_status_t kesp_tzinfo(int32_t year, const char *host, clnt_tz_info_t *const *info);

/*
 * Changes the restart setting of a server at the local broker, and returns the broker's result. TBS_ST_FAILED for a
 * caller without privilege. The local broker is reached as kesp_get_handle reaches it, with its statuses and its
 * reports. A call that then fails prints nothing: TBS_ST_RPC_FAILED for a time-out, TBS_ST_MISMATCH when the broker
 * lacks the procedure, else TBS_ST_FAILED.
 */
kesp_status_t kesp_toggle_server_restart(int32_t value, const char *server);

/*
 * 1 when the host accepts a TCP connection on port 371, else 0. A host that stays silent costs 0.9 seconds. A name that
 * does not resolve, and a socket that cannot be made, are reported; a refused or silent host is not, unless traced.
 */
int kesp_nonblock_connect_ping(const char *host);

/*
 * When the setting server_group_lifetime is positive, has the credential layer look up the groups of this server's
 * clients itself. *enabled, which may be null, tells whether it now does. Fails only when the setting cannot be read.
 */
kesp_status_t kesp_enable_server_group_substitution(int quiet, int *enabled);

TBS_END_DECLS

#endif
