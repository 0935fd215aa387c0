#include "sched_clnt.h"

#include <rpc/rpc.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "ks_rpc.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"

using namespace dorvik;

constinit timeval sched_timeout{25, 0};
constinit CLIENT *sched_clnt = nullptr;

namespace {

constexpr uint32_t kProgram = 1;
constexpr uint32_t kVersion = 2;
constexpr char kErrorName[] = "SCHED";

CLIENT *given_or_own(CLIENT *client) { return client != nullptr ? client : sched_clnt; }

int set_time(CLIENT *given, u_int request, timeval time) {
  if (CLIENT *client = given_or_own(given)) clnt_control(client, request, &time);
  return 1;
}

}  // namespace

CLIENT *sched_open_transport(const char *server, uint32_t program, uint32_t version) {
  if (server == nullptr) {
    std::fputs("sched_open_transport(): servername (nil)!\n", stderr);
    return nullptr;
  }
  for (const char *transport : {"tcp", "udp"}) {
    if (CLIENT *client =
            ks_clnt_create(server, program != 0 ? program : kProgram, version != 0 ? version : kVersion, transport)) {
      return sched_clnt = client;
    }
  }
  ks_clnt_pcreateerror(kErrorName);
  return nullptr;
}

CLIENT *sched_open_service(const char *server, const void * /*unused1*/, const void * /*unused2*/,
                           const void * /*unused3*/, const void * /*unused4*/, char error[SCHED_ERROR_TEXT_SIZE],
                           int *status) {
  CLIENT *client = sched_open_transport(server, kProgram, kVersion);
  deliver(status, client != nullptr ? 0 : -1);
  if (client == nullptr && error != nullptr) copy_text(error, SCHED_ERROR_TEXT_SIZE, ks_clnt_spcreateerror(kErrorName));
  return client;
}

void sched_close_transport(CLIENT *client) {
  client = given_or_own(client);
  if (client == nullptr) return;
  if (client == sched_clnt) sched_clnt = nullptr;
  clnt_destroy(client);
}

bool_t sched_free_result(CLIENT *client, xdrproc_t routine, void *result) {
  if (!all_given(routine, result)) return FALSE;
  client = given_or_own(client);
  if (client != nullptr) return clnt_freeres(client, routine, result);
  xdr_free(routine, result);
  return TRUE;
}

int sched_change_timeout(CLIENT *client, long seconds, long microseconds) {
  sched_timeout = {seconds, microseconds};
  return set_time(client, CLSET_TIMEOUT, sched_timeout);
}

int sched_change_retry_timeout(CLIENT *client, long seconds, long microseconds) {
  return set_time(client, CLSET_RETRY_TIMEOUT, {seconds, microseconds});
}

int sched_clnt_perror(CLIENT *client, const char *text) {
  client = given_or_own(client);
  if (client != nullptr) {
    ks_clnt_perror(client, text);
  } else {
    std::perror(text);
  }
  return 1;
}

int sched_rpc_init() { return 1; }

int sched_namebroker() { return 0; }

int sched_secure_transport() { return 0; }

int sched_client_rpc_number() { return 1; }

void sched_secure_install() {}

void sched_secure_uninstall() {}

void sched_unsecure_transport() {}
