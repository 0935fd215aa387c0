/* Says what a host runs: the host named on the command line, else this one. */
#include <kesp_base.h>
#include <kesp_clnt.h>
#include <stdint.h>
#include <stdio.h>
#include <tbs_status.h>
#include <xdr_kesp.h>

int main(int argc, char **argv) {
  const char *host = argc > 1 ? argv[1] : "localhost";
  clnt_hostinfo_t info;
  const kesp_status_t status = kesp_hostinfo(host, &info);
  if (status != TBS_ST_OK) {
    uint16_t port = 0;
    kesp_get_port(host, &port);
    fprintf(stderr, "first: cannot describe %s (broker port %d): %s\n", host, port, tbs_strerror(status));
    return 1;
  }
  printf("%s runs %s\n", info.hostname ? info.hostname : "?", info.osname ? info.osname : "?");
  kesp_hostinfo_free(&info);
  return 0;
}
