/*
 * A server as a broker starts it. It registers its inherited sockets, answers procedure 1 with its argument plus one,
 * and exits with the status of the fault that ends its event loop.
 */
#include <rpc/rpc.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/types.h>
#include <unistd.h>

#include "imsg.h"
#include "kesp_clnt.h"
#include "pfm.h"
#include "rt.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

static const kesp_rpc_trait_t trait = {400123, 1, 0};

static void serve(int fd, void *unused);

/* libtirpc accepts and closes connections on its own, so the watches follow its set. */
static void watch_transports(void) {
  static fd_set watched;
  for (int fd = 0; fd < FD_SETSIZE; ++fd) {
    const int wanted = FD_ISSET(fd, &svc_fdset);
    if (wanted != FD_ISSET(fd, &watched)) rt_handle_fd(RT_READ, wanted ? serve : NULL, fd, NULL);
  }
  watched = svc_fdset;
}

static void serve(int fd, void *unused) {
  (void)unused;
  svc_getreq_common(fd);
  watch_transports();
}

static void dispatch(struct svc_req *request, SVCXPRT *transport) {
  int number = 0;
  if (request->rq_proc != 1 || !svc_getargs(transport, (xdrproc_t)xdr_int, (caddr_t)&number)) {
    svcerr_noproc(transport);
    return;
  }
  ++number;
  svc_sendreply(transport, (xdrproc_t)xdr_int, &number);
}

static void run_loop(void *unused) {
  (void)unused;
  while (rt_dispatch(-1) >= 0) {
  }
}

int main(int argc, char **argv) {
  kesp_sock_desc_t sockets[KESP_MAX_INHERITED_SOCKETS];
  uint32_t count = 0;
  kesp_common_server_init(argc, argv, NULL);
  kesp_setup_server_log_file("echo_server");
  if (kesp_server_get_sockets(&argc, argv, sockets, &count) != TBS_ST_OK) return EXIT_FAILURE;

  for (uint32_t i = 0; i < count; ++i) {
    const int fd = sockets[i].fd;
    SVCXPRT *transport = sockets[i].protocol == KESP_PROTO_TCP ? svc_vc_create(fd, 0, 0) : svc_dg_create(fd, 0, 0);
    if (transport == NULL || !svc_reg(transport, trait.prog, trait.vers, dispatch, NULL)) return EXIT_FAILURE;
  }
  watch_transports();

  const tbs_uuid_t uuid = {{0}};
  /* The machine's own name need not lead to loopback. */
  kesp_handle_t *broker = NULL;
  if (kesp_get_handle("127.0.0.1", &broker) != TBS_ST_OK) return EXIT_FAILURE;
  if (kesp_register_server(broker, &trait, &uuid, "/echo", sockets, 1) != TBS_ST_OK) return EXIT_FAILURE;
  imsg_print(IMSG_INFO, "serving %u sockets with %d argument\n", IMSG_LITERAL, count, argc);
  _exit((int)pfm_catch(run_loop, NULL));
}
