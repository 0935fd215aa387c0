/* Socket addresses, the name service, and descriptors. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_SYSUTL_H
#define DORVIK_SYSUTL_H

#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* An IPv4 or IPv6 socket address. `sa.sa_family` tells which; all zeros is none. */
typedef union ks_sockaddr_storage_t {
  unsigned char bytes[32];
  struct sockaddr sa;
  struct sockaddr_in in4;
  struct sockaddr_in6 in6;
} ks_sockaddr_storage_t;

/* The length of an address of this family; 0 for a family other than IPv4 and IPv6. */
socklen_t sysutl_sockaddr_size(const struct sockaddr *address);

/* Copies an address and zeroes the rest of the slot. */
void sysutl_copy_sockaddr(ks_sockaddr_storage_t *slot, const struct sockaddr *address);

/* Makes the wildcard address of a family, with port 0. */
void sysutl_sockaddr_any_init(int family, ks_sockaddr_storage_t *address);

/* Ports are plain numbers here, not in network byte order. Other families have port 0. */
uint16_t sysutl_sockaddr_get_port(const struct sockaddr *address);
void sysutl_sockaddr_set_port(struct sockaddr *address, uint16_t port);

/* Nonzero for an IPv4-mapped IPv6 address. */
int sysutl_is_addr_v4mapped(const struct sockaddr *address);

/* The IPv4 address inside a mapped address. TBS_ST_INVALID for any other. */
tbs_status_t sysutl_get_v4mapped_addr(const struct sockaddr *address, struct in_addr *ipv4);

/* Makes the mapped form of an IPv4 socket address, with its port. */
void sysutl_set_ipv4_as_ipv6mapped(const struct sockaddr_in *ipv4, ks_sockaddr_storage_t *mapped);

/* The host of an address in numeric form. 0, or an error code of getnameinfo. */
int sysutl_host_numeric(const struct sockaddr *address, size_t size, char *text);

/* Writes "host:port" or "[host]:port" and returns the buffer. */
char *sysutl_sockaddr_to_str(const struct sockaddr *address, size_t size, char *text);

enum { SYSUTL_PROTO_ANY = 0, SYSUTL_PROTO_UDP = 1, SYSUTL_PROTO_TCP = 2 };

struct addrinfo;

/*
 * Looks up a host, a service or both. 0 with a list to release with freeaddrinfo, or an error code of getaddrinfo with
 * errno set. NORVANE_BROKER_PORT, when set, answers for the service "kesp".
 */
int sysutl_host_addr(const char *host, const char *service, int protocol, struct addrinfo **list);

/* The name of this host, or "localhost" when it has none. The text lasts as long as the process. */
const char *sysutl_myhostname(void);

/* A number that tells a new RPC client from earlier ones that used the same port. */
uint32_t sysutl_sock_port_uniquifier(void);

tbs_status_t sysutl_set_cloexec_file(int fd, int on);
tbs_status_t sysutl_set_socket_nonblocking(int fd, int on);

/* Flushes a stream and forces its file to disk. 0, or -1 with errno set. */
int sysutl_fsync_fptr(FILE *stream);

TBS_END_DECLS

#endif
