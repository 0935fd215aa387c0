/*
 * The records of the location broker's own procedures, shared by its clients, the broker and its servers.
 *
 * Fields travel in the order in which they are declared. Each xdr_ routine encodes, decodes or frees its record, as the
 * stream says, and returns 0 at the first field that fails. Decode into a zeroed record; the same routine in free mode
 * releases whatever was decoded, also after a failure.
 *
 * Unless a reply says otherwise, its fields after `hdr` travel only when the header's status is 0.
 *
 * A pointer given to a routine must not be null unless the routine says otherwise.
 */
#ifndef DORVIK_XDR_KESP_H
#define DORVIK_XDR_KESP_H

#include <netinet/in.h>
#include <stdint.h>
#include <time.h>

#include "clnt_timezone.h"
#include "kesp_base.h" /* IWYU pragma: export */
#include "sysutl.h"
#include "tbs_decls.h"
#include "tbs_uuid.h"
#include "xdr_base.h"

TBS_BEGIN_DECLS

#define KESP_PROGRAM 390512U
#define KESP_PROGRAM_VERSION 3U

/* What the contact call negotiates. A broker of the older protocol is served by the _V70 procedures and records. */
#define KESP_PROTOCOL_VERSION 6U
#define KESP_PROTOCOL_VERSION_V70 5U

/* The registry's and the scheduler's procedures belong to the same program; their headers number them. */
enum {
  KESP_PROC_CONTACT = 1,
  KESP_PROC_REGISTER_SERVER = 2,
  KESP_PROC_FIND_SERVER_V70 = 3,
  KESP_PROC_SERVER_IDLE = 4,
  KESP_PROC_SERVER_BUSY = 5,
  KESP_PROC_SCHED_INFO = 11,
  KESP_PROC_SERVER_ALTERNATE_UUID = 19,
  KESP_PROC_LIST_SERVERS_V70 = 22,
  KESP_PROC_GET_LOCAL_PATH = 23,
  KESP_PROC_CLNT_LIST_LOOKUP_V70 = 24,
  KESP_PROC_CLNT_LIST_GET_V70 = 26,
  KESP_PROC_HOSTINFO = 27,
  KESP_PROC_CLNT_LIST_REGISTER = 28,
  KESP_PROC_REMOTE_BUILD_HI = 60,
  KESP_PROC_TZINFO = 66,
  KESP_PROC_TOGGLE_SERVER_RESTART = 67,
  KESP_PROC_FIND_SERVER = 71,
  KESP_PROC_LIST_SERVERS = 73,
  KESP_PROC_CLNT_LIST_LOOKUP = 74,
  KESP_PROC_CLNT_LIST_GET = 75
};

/* --- Headers and the contact call --- */

typedef struct kesp_hdr_req_t {
  time_t uniquifier; /* the 32 bits of the client's uniquifier, as a signed word */
  uint32_t seq;
} kesp_hdr_req_t;

typedef struct kesp_hdr_reply_t {
  uint32_t hdr_word; /* the broker's own */
  int32_t status;
} kesp_hdr_reply_t;

typedef struct kesp_null_req_t {
  kesp_hdr_req_t hdr;
} kesp_null_req_t;

typedef struct kesp_null_reply_t {
  kesp_hdr_reply_t hdr;
} kesp_null_reply_t;

typedef struct kesp_contact_req_t {
  kesp_hdr_req_t hdr;
  uint32_t version;
} kesp_contact_req_t;

typedef struct kesp_contact_reply_t {
  kesp_hdr_reply_t hdr;
  uint32_t version; /* travels whatever the status */
} kesp_contact_reply_t;

bool_t xdr_kesp_hdr_req_t(XDR *xdrs, kesp_hdr_req_t *hdr);
bool_t xdr_kesp_hdr_reply_t(XDR *xdrs, kesp_hdr_reply_t *hdr);
bool_t xdr_kesp_null_req_t(XDR *xdrs, kesp_null_req_t *request);
bool_t xdr_kesp_null_reply_t(XDR *xdrs, kesp_null_reply_t *reply);
bool_t xdr_kesp_contact_req_t(XDR *xdrs, kesp_contact_req_t *request);
bool_t xdr_kesp_contact_reply_t(XDR *xdrs, kesp_contact_reply_t *reply);

/* --- Finding a server --- */

/* The identity of a kind of server. */
typedef struct kesp_rpc_trait_t {
  uint32_t prog;
  uint32_t vers;
  int32_t third; /* chosen by the server and its callers */
} kesp_rpc_trait_t;

typedef int32_t kesp_protocol_in_t;
typedef struct sockaddr_in kesp_sockaddr_in_t;

typedef struct kesp_server_port_t {
  int32_t family; /* AF_INET (1 on the wire) or AF_INET6 (2); any other fails the coding */
  uint32_t port;  /* a plain number */
} kesp_server_port_t;

/* One for each address family. */
#define KESP_MAX_PORTS 2

typedef struct kesp_server_port_list_t {
  uint32_t count; /* travels unchanged, but at most KESP_MAX_PORTS entries follow it */
  kesp_server_port_t ports[KESP_MAX_PORTS];
} kesp_server_port_list_t;

typedef struct kesp_find_server_req_t {
  kesp_hdr_req_t hdr;
  kesp_rpc_trait_t trait;
  tbs_uuid_t uuid;
  ks_canon_pname_p_t path;
} kesp_find_server_req_t;

typedef struct kesp_find_server_reply_t {
  kesp_hdr_reply_t hdr;
  time_t time_word; /* when it is not 0 the reply ends here */
  tbs_uuid_t uuid;
  ks_canon_pname_p_t path;
  kesp_server_port_list_t ports;
} kesp_find_server_reply_t;

typedef struct kesp_find_server_v70_reply_t {
  kesp_hdr_reply_t hdr;
  time_t time_word; /* when it is not 0 the reply ends here */
  tbs_uuid_t uuid;
  ks_canon_pname_p_t path;
  kesp_sockaddr_in_t addr;
} kesp_find_server_v70_reply_t;

bool_t xdr_kesp_rpc_trait_t(XDR *xdrs, kesp_rpc_trait_t *trait);
bool_t xdr_kesp_protocol_in_t(XDR *xdrs, kesp_protocol_in_t *protocol);
bool_t xdr_kesp_sockaddr_in_t(XDR *xdrs, kesp_sockaddr_in_t *address);
bool_t xdr_kesp_server_port_t(XDR *xdrs, kesp_server_port_t *port);
bool_t xdr_kesp_server_port_list_t(XDR *xdrs, kesp_server_port_list_t *list);
bool_t xdr_kesp_find_server_req_t(XDR *xdrs, kesp_find_server_req_t *request);
bool_t xdr_kesp_find_server_reply_t(XDR *xdrs, kesp_find_server_reply_t *reply);
bool_t xdr_kesp_find_server_v70_reply_t(XDR *xdrs, kesp_find_server_v70_reply_t *reply);

/* --- Hosts and their clients --- */

/* Any field may be null. */
typedef struct clnt_hostinfo_t {
  char *hostname; /* at most 255 characters */
  char *product;
  char *version;
  char *osname;
  char *osversion;
  char *machine;
  char *registry_host;
  char *region;
  char *aux_text; /* passed through */
  char *extra;    /* option words: see kesp_hostinfo_parse_opts */
} clnt_hostinfo_t;

/* One client in a broker's client list. */
typedef struct clnt_entry_t {
  ks_sockaddr_storage_t address;
  clnt_hostinfo_t hostinfo;
  time_t aux_time;      /* passed through; 0 when not set */
  time_t registry_time; /* 0 when not set */
} clnt_entry_t;

/* The older form carries an IPv4 address alone: it sends a mapped address or zeros, and decodes to a mapped address. */
typedef clnt_entry_t clnt_entry_v70_t;

/* The longest name that a look-up or a remote-build inquiry carries. */
#define KESP_MAX_CLIENT_NAME 63

typedef struct kesp_hostinfo_req_t {
  kesp_hdr_req_t hdr;
} kesp_hostinfo_req_t;

typedef struct kesp_hostinfo_reply_t {
  kesp_hdr_reply_t hdr;
  clnt_hostinfo_t hostinfo;
} kesp_hostinfo_reply_t;

typedef struct kesp_clnt_list_get_req_t {
  kesp_hdr_req_t hdr;
  int32_t arg1;
  uint32_t arg2;
  int32_t cursor;
} kesp_clnt_list_get_req_t;

/* Free mode leaves the entries of a decoded reply alone: they go to the caller, and kesp_clnt_list_get_free. */
typedef struct kesp_clnt_list_get_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t cursor;
  int32_t value;
  uint32_t count;
  clnt_entry_t *entries;
} kesp_clnt_list_get_reply_t;

typedef kesp_clnt_list_get_reply_t kesp_clnt_list_get_v70_reply_t;
typedef kesp_clnt_list_get_reply_t kesp_clnt_list_get_reply_common_t;

typedef struct kesp_clnt_list_lookup_req_t {
  kesp_hdr_req_t hdr;
  char *hostname;
} kesp_clnt_list_lookup_req_t;

typedef struct kesp_clnt_list_lookup_reply_t {
  kesp_hdr_reply_t hdr;
  clnt_entry_t entry;
} kesp_clnt_list_lookup_reply_t;

typedef kesp_clnt_list_lookup_reply_t kesp_clnt_list_lookup_v70_reply_t;
typedef kesp_clnt_list_lookup_reply_t kesp_clnt_list_lookup_reply_common_t;

typedef struct kesp_clnt_list_register_req_t {
  kesp_hdr_req_t hdr;
  clnt_hostinfo_t hostinfo;
} kesp_clnt_list_register_req_t;

typedef kesp_null_reply_t kesp_clnt_list_register_reply_t;

typedef struct kesp_remote_build_hi_req_t {
  kesp_hdr_req_t hdr;
  char *name;
  uint32_t uid;
  uint32_t gid;
} kesp_remote_build_hi_req_t;

/* Everything travels whatever the status, and means what the broker says. The texts have no limit. */
typedef struct kesp_remote_build_hi_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t number1;
  int32_t number2;
  time_t time;
  int32_t number3;
  char *text1;
  char *text2;
  char *text3;
} kesp_remote_build_hi_reply_t;

bool_t xdr_clnt_hostinfo_t(XDR *xdrs, clnt_hostinfo_t *info);
bool_t xdr_clnt_entry_t(XDR *xdrs, clnt_entry_t *entry);
bool_t xdr_clnt_entry_v70_t(XDR *xdrs, clnt_entry_v70_t *entry);
bool_t xdr_kesp_hostinfo_req_t(XDR *xdrs, kesp_hostinfo_req_t *request);
bool_t xdr_kesp_hostinfo_reply_t(XDR *xdrs, kesp_hostinfo_reply_t *reply);
bool_t xdr_kesp_clnt_list_get_req_t(XDR *xdrs, kesp_clnt_list_get_req_t *request);
bool_t xdr_kesp_clnt_list_get_reply_t(XDR *xdrs, kesp_clnt_list_get_reply_t *reply);
bool_t xdr_kesp_clnt_list_get_v70_reply_t(XDR *xdrs, kesp_clnt_list_get_v70_reply_t *reply);
bool_t xdr_kesp_clnt_list_lookup_req_t(XDR *xdrs, kesp_clnt_list_lookup_req_t *request);
bool_t xdr_kesp_clnt_list_lookup_reply_t(XDR *xdrs, kesp_clnt_list_lookup_reply_t *reply);
bool_t xdr_kesp_clnt_list_lookup_v70_reply_t(XDR *xdrs, kesp_clnt_list_lookup_v70_reply_t *reply);
bool_t xdr_kesp_clnt_list_register_req_t(XDR *xdrs, kesp_clnt_list_register_req_t *request);
bool_t xdr_kesp_clnt_list_register_reply_t(XDR *xdrs, kesp_clnt_list_register_reply_t *reply);
bool_t xdr_kesp_remote_build_hi_req_t(XDR *xdrs, kesp_remote_build_hi_req_t *request);
bool_t xdr_kesp_remote_build_hi_reply_t(XDR *xdrs, kesp_remote_build_hi_reply_t *reply);

/* These code the older form when `v70` is nonzero. No address form needs `address_argument`. */
bool_t xdr_clnt_entry_common_t(XDR *xdrs, clnt_entry_t *entry, u_int address_argument, int v70);
bool_t xdr_kesp_clnt_list_get_reply_common_t(XDR *xdrs, kesp_clnt_list_get_reply_common_t *reply, int v70);
bool_t xdr_kesp_clnt_list_lookup_reply_common_t(XDR *xdrs, kesp_clnt_list_lookup_reply_common_t *reply, int v70);

/* --- What a server tells its broker. Each is answered with a kesp_null_reply_t. --- */

typedef struct kesp_register_server_req_t {
  kesp_hdr_req_t hdr;
  kesp_rpc_trait_t trait;
  tbs_uuid_t uuid;
  ks_canon_pname_p_t path;
  kesp_server_port_list_t ports;
  int32_t pid;
} kesp_register_server_req_t;

typedef struct kesp_server_idle_req_t {
  kesp_hdr_req_t hdr;
  int32_t pid;
  int32_t value;
} kesp_server_idle_req_t;

typedef struct kesp_server_busy_req_t {
  kesp_hdr_req_t hdr;
  int32_t pid;
  tbs_uuid_t uuid;
} kesp_server_busy_req_t;

typedef kesp_server_busy_req_t kesp_server_alternate_uuid_req_t;

bool_t xdr_kesp_register_server_req_t(XDR *xdrs, kesp_register_server_req_t *request);
bool_t xdr_kesp_server_idle_req_t(XDR *xdrs, kesp_server_idle_req_t *request);
bool_t xdr_kesp_server_busy_req_t(XDR *xdrs, kesp_server_busy_req_t *request);
bool_t xdr_kesp_server_alternate_uuid_req_t(XDR *xdrs, kesp_server_alternate_uuid_req_t *request);

/* --- Server lists --- */

/* One server in a chunk of a broker's table. The next entry starts KESP_SERVER_ENTRY_SIZE(name_len) bytes further. */
typedef struct kesp_server_entry_t {
  uint32_t cursor; /* the server's position in the table */
  kesp_rpc_trait_t trait;
  kesp_server_port_list_t ports;
  tbs_uuid_t uuid;
  int32_t state; /* the broker's own */
  int32_t pid;
  uint16_t name_len;
  char name[1]; /* name_len bytes and a terminator */
} kesp_server_entry_t;

#define KESP_SERVER_ENTRY_SIZE(name_len) (((size_t)(name_len) + 66) & ~(size_t)3)

/* The most bytes of entries that one reply carries. */
#define KESP_MAX_CHUNK_SIZE 8744U

typedef struct kesp_list_servers_req_t {
  kesp_hdr_req_t hdr;
  uint32_t cursor; /* of the last entry received; 0 at the start */
  uint32_t budget; /* the most bytes of entries wanted */
} kesp_list_servers_req_t;

/*
 * The entries travel, each as name, cursor, trait, ports, uuid, state and pid; then a word of all ones, then `eof`. A
 * chunk that exceeds KESP_MAX_CHUNK_SIZE on the wire, or `size` in memory, is cut there with `eof` 0.
 */
typedef struct kesp_list_servers_reply_t {
  kesp_hdr_reply_t hdr;
  uint32_t cursor; /* decoding: in, that of the request; out, that of the last entry stored */
  uint32_t size;   /* the bytes of entries in `buf`; decoding: in, the room in `buf` */
  bool_t eof;
  char *buf; /* decoding allocates it when it is null; free mode releases it */
} kesp_list_servers_reply_t;

/* The older form carries one IPv4 socket address in place of the ports. */
typedef kesp_list_servers_reply_t kesp_list_servers_v70_reply_t;

bool_t xdr_kesp_list_servers_req_t(XDR *xdrs, kesp_list_servers_req_t *request);
bool_t xdr_kesp_list_servers_reply_t(XDR *xdrs, kesp_list_servers_reply_t *reply);
bool_t xdr_kesp_list_servers_v70_reply_t(XDR *xdrs, kesp_list_servers_v70_reply_t *reply);

/* Codes the older form when `current` is 0. */
bool_t xdr_kesp_list_servers_reply_common_t(XDR *xdrs, kesp_list_servers_reply_t *reply, int current);

/* --- Queries and administration. What the numbers mean is the broker's affair. --- */

typedef struct kesp_sched_params_t {
  int32_t param1;
  uint32_t param2;
} kesp_sched_params_t;

/* Answered with a kesp_null_reply_t. */
typedef struct kesp_sched_info_req_t {
  kesp_hdr_req_t hdr;
  int32_t pid;
  tbs_uuid_t uuid;
  kesp_sched_params_t params;
} kesp_sched_info_req_t;

typedef struct kesp_get_local_path_req_t {
  kesp_hdr_req_t hdr;
  ks_canon_pname_p_t path;
  uint32_t param;
} kesp_get_local_path_req_t;

typedef struct kesp_get_local_path_reply_t {
  kesp_hdr_reply_t hdr;
  ks_canon_pname_p_t path;
} kesp_get_local_path_reply_t;

typedef struct kesp_tz_info_req_t {
  kesp_hdr_req_t hdr;
  int32_t year;
} kesp_tz_info_req_t;

typedef struct kesp_tz_info_reply_t {
  kesp_hdr_reply_t hdr;
  clnt_tz_info_t info; /* its names travel as strings */
} kesp_tz_info_reply_t;

#define KESP_MAX_SERVER_NAME 64

typedef int32_t clnt_toggle_server_restart_t;

typedef struct kesp_toggle_server_restart_req_t {
  kesp_hdr_req_t hdr;
  int32_t value;
  char *server; /* at most KESP_MAX_SERVER_NAME characters */
} kesp_toggle_server_restart_req_t;

typedef struct kesp_toggle_server_restart_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t result;
} kesp_toggle_server_restart_reply_t;

bool_t xdr_kesp_sched_info_req_t(XDR *xdrs, kesp_sched_info_req_t *request);
bool_t xdr_kesp_get_local_path_req_t(XDR *xdrs, kesp_get_local_path_req_t *request);
bool_t xdr_kesp_get_local_path_reply_t(XDR *xdrs, kesp_get_local_path_reply_t *reply);
bool_t xdr_clnt_tz_date_t(XDR *xdrs, clnt_tz_date_t *date);
bool_t xdr_clnt_tz_info_t(XDR *xdrs, clnt_tz_info_t *info);
bool_t xdr_kesp_tz_info_req_t(XDR *xdrs, kesp_tz_info_req_t *request);
bool_t xdr_kesp_tz_info_reply_t(XDR *xdrs, kesp_tz_info_reply_t *reply);
bool_t xdr_clnt_toggle_server_restart_t(XDR *xdrs, clnt_toggle_server_restart_t *value);
bool_t xdr_kesp_toggle_server_restart_req_t(XDR *xdrs, kesp_toggle_server_restart_req_t *request);
bool_t xdr_kesp_toggle_server_restart_reply_t(XDR *xdrs, kesp_toggle_server_restart_reply_t *reply);

TBS_END_DECLS

#endif
