#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <rpc/rpc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "credmap.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "pfm.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

class Acquire : public LibraryTest {
 protected:
  // Also checks that the failure clears the out argument and leaves no socket behind.
  kesp_status_t failure(const char *host, int32_t protocol = KESP_PROTO_UDP, int quiet = 0) {
    kesp_handle_t unused{};
    kesp_handle_t *handle = &unused;
    const kesp_status_t status = kesp_get_handle_prim_proto(host, protocol, KESP_CRED_ANONYMOUS, quiet, &handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(open_sockets(), 0);
    return status;
  }
};

constexpr char kCannotContact[] = "Error: Unable to contact kesp_server on host 'alpha'\n";

TEST_F(Acquire, ContactsTheBrokerOverEachTransportAndFamily) {
  for (const char *host : {"127.0.0.2", "::1"}) {
    TestBroker &broker = start_broker(host);
    for (const int32_t protocol : {KESP_PROTO_UDP, KESP_PROTO_TCP}) {
      SCOPED_TRACE(std::string(host) + " " + kesp_protocol_names[protocol]);
      const Handle handle = acquire(host, protocol);
      const Request contact = broker.last(KESP_PROC_CONTACT);
      EXPECT_EQ(contact.tcp, protocol == KESP_PROTO_TCP);
      EXPECT_EQ(contact.arguments, words(handle->cached->uniquifier, 0, 6));
      EXPECT_EQ(contact.uid, CREDMAP_NOBODY);
      EXPECT_EQ(kesp_get_server_protocol_version(handle.get()), 6U);
      EXPECT_EQ(handle->timeout.tv_sec, 25);
      EXPECT_EQ(fcntl(handle->cached->fd, F_GETFD), FD_CLOEXEC);
    }
  }
  EXPECT_EQ(messages(), "");
}

TEST_F(Acquire, KeepsTheFirstAddressOfEachFamilyAndUsesTheFirstAllowed) {
  set_host_addresses("dual", {"127.0.0.2", "127.0.0.3", "::1"});
  start_broker("::1");
  setenv("NORVA_IP_VERSION", "6", 1);
  kesp_server_addr_t addresses{};
  kesp_get_addr(acquire("dual").get(), &addresses);
  ASSERT_EQ(addresses.addr_count, 2U);
  EXPECT_EQ(address_text(addresses.addrs[0]), "127.0.0.2:" + std::to_string(sandbox.port()));
  EXPECT_EQ(address_text(addresses.addrs[1]), "[::1]:" + std::to_string(sandbox.port()));
  EXPECT_EQ(messages(), "Warning: Environment variable only allows AF_INET6 sockets.\n");
}

TEST_F(Acquire, AllNamesOfTheLocalHostShareOneHandle) {
  start_broker("127.0.0.1");
  const Handle handle = acquire(nullptr);
  EXPECT_STREQ(handle->cached->host, "testhost");
  EXPECT_EQ(acquire("")->cached, handle->cached);
  EXPECT_EQ(acquire("testhost")->cached, handle->cached);

  set_host_error("testhost", EAI_AGAIN);
  EXPECT_NO_THROW(acquire(nullptr, KESP_PROTO_TCP)) << "the local addresses are looked up once";
}

TEST_F(Acquire, SendsTheCallersCredentialsInAnyNonzeroMode) {
  TestBroker &broker = start_broker();
  kesp_handle_t *first = nullptr;
  kesp_handle_t *second = nullptr;
  ASSERT_EQ(kesp_get_handle_prim("alpha", 1, &first), TBS_ST_OK);
  ASSERT_EQ(kesp_get_handle_prim("alpha", 2, &second), TBS_ST_OK);
  EXPECT_NE(Handle(first)->cached, Handle(second)->cached);
  for (const Request &contact : broker.requests()) EXPECT_EQ(contact.uid, geteuid());
}

TEST_F(Acquire, ContactsAgainAfterFiveSeconds) {
  TestBroker &broker = start_broker();
  acquire();
  advance_clock(4);
  acquire();
  EXPECT_EQ(broker.count(KESP_PROC_CONTACT), 1U);

  advance_clock(1);
  broker.speak_protocol(5);
  EXPECT_EQ(kesp_get_server_protocol_version(acquire().get()), 5U);
  EXPECT_EQ(broker.last(KESP_PROC_CONTACT).seq(), 1U);
}

TEST_F(Acquire, ReplacesAStaleHandleWhileItsHoldersKeepIt) {
  TestBroker &broker = start_broker();
  Handle stale = acquire("alpha", KESP_PROTO_TCP);
  broker.revive();
  advance_clock(5);

  const Handle fresh = acquire("alpha", KESP_PROTO_TCP);
  EXPECT_THAT(messages(), testing::MatchesRegex("Error: kesp_contact call failed: RPC: [^\n]*\n"));
  EXPECT_NE(fresh->cached->uniquifier, stale->cached->uniquifier);
  EXPECT_EQ(acquire("alpha", KESP_PROTO_TCP)->cached, fresh->cached);
  EXPECT_EQ(open_sockets(), 2);
  stale.reset();
  EXPECT_EQ(open_sockets(), 1);
}

TEST_F(Acquire, GivesUpWhenTheSecondAttemptFailsToo) {
  TestBroker &broker = start_broker();
  acquire();
  advance_clock(5);
  broker.lack(KESP_PROC_CONTACT);
  EXPECT_EQ(failure("alpha"), TBS_ST_RPC_FAILED);
  const std::string failed = "Error: kesp_contact call failed: RPC: Procedure unavailable\n";
  EXPECT_EQ(messages(), failed + failed + kCannotContact);
}

TEST_F(Acquire, NameServiceFailures) {
  const std::pair<int, kesp_status_t> cases[] = {
      {EAI_NONAME, TBS_ST_NOT_FOUND}, {EAI_AGAIN, TBS_ST_NAMES_BUSY}, {EAI_FAIL, TBS_ST_FAILED}};
  for (const auto &[error, status] : cases) {
    set_host_error("odd%s", error);
    EXPECT_EQ(failure("odd%s"), status);
    EXPECT_EQ(failure("odd%s", KESP_PROTO_UDP, 1), status);
    EXPECT_EQ(messages(), std::string("Error: Unknown host 'odd%s': ") + gai_strerror(error) + "\n");
  }
}

TEST_F(Acquire, UnreachableBroker) {
  EXPECT_EQ(failure("alpha"), TBS_ST_RPC_FAILED);
  EXPECT_THAT(messages(),
              AllOf(StartsWith("Error: kesp_contact call failed: RPC: Unable to receive"), EndsWith(kCannotContact)));
  EXPECT_EQ(failure("alpha", KESP_PROTO_UDP, 1), TBS_ST_RPC_FAILED);
  EXPECT_EQ(messages(), "");

  const std::string refused = "Error: rpctcp_create: RPC: Remote system error; Connection refused\n";
  EXPECT_EQ(failure("alpha", KESP_PROTO_TCP), TBS_ST_FAILED);
  EXPECT_EQ(messages(), refused + kCannotContact);
  EXPECT_EQ(failure("alpha", KESP_PROTO_TCP, 1), TBS_ST_FAILED);
  EXPECT_EQ(messages(), refused);

  setenv("NORVA_IP_VERSION", "6", 1);
  EXPECT_EQ(failure("alpha"), TBS_ST_FAILED);
  EXPECT_EQ(messages(), std::string("Warning: Environment variable only allows AF_INET6 sockets.\n") + kCannotContact);
}

TEST_F(Acquire, LocalFailures) {
  const std::string cannot_contact = "Error: Unable to contact kesp_server on host 'testhost'\n";
  const struct {
    const char *function;
    int passing;
    kesp_status_t status;
    std::string message;
  } cases[] = {
      {"gethostname", 0, TBS_ST_NOT_FOUND, "Error: Operation \"gethostname\" failed: Input/output error.\n"},
      {"getsockname", 0, TBS_ST_FAILED, "Error: getsockname: Input/output error\n" + cannot_contact},
      {"getsockname", 1, TBS_ST_FAILED, "Error: getsockname: Input/output error\n" + cannot_contact},
      {"clnt_dg_create", 0, TBS_ST_FAILED,
       std::string("Error: rpcudp_create: ") + clnt_sperrno(RPC_TLIERROR) + "\n" + cannot_contact},
      {"authunix_create", 0, TBS_ST_FAILED, ""},
  };
  for (const auto &expected : cases) {
    // The trace line asks for the socket's address a second time.
    trace(expected.passing > 0 ? 4 : 0);
    fail_call(expected.function, expected.passing);
    EXPECT_EQ(failure(nullptr), expected.status) << expected.function;
    EXPECT_EQ(messages(), expected.message);
  }
}

TEST_F(Acquire, SilentBrokerTimesOutWithoutAnRpcReport) {
  start_broker().stay_silent(KESP_PROC_CONTACT);
  for (const int32_t protocol : {KESP_PROTO_UDP, KESP_PROTO_TCP}) {
    const time_t start = time(nullptr);
    EXPECT_EQ(failure("alpha", protocol), TBS_ST_RPC_FAILED);
    EXPECT_EQ(time(nullptr) - start, 25);
    EXPECT_EQ(messages(), kCannotContact);
  }
}

TEST_F(Acquire, RefusalIsFinalAndDropsTheCachedHandle) {
  TestBroker &broker = start_broker();
  const std::pair<Words, kesp_status_t> cases[] = {{{0, 1063, 6}, 1063}, {{0, 0, 7}, 1007}, {{0, 1007, 4}, 1007}};
  for (const auto &[reply, status] : cases) {
    acquire();
    advance_clock(5);
    broker.script(KESP_PROC_CONTACT, reply);
    EXPECT_EQ(failure("alpha"), status);
  }
  EXPECT_EQ(broker.count(KESP_PROC_CONTACT), 6U);
  EXPECT_EQ(messages(), "");
}

TEST_F(Acquire, ClientOnlyHostHasNoBroker) {
  sandbox.write("config/client_only", "");
  EXPECT_EQ(failure(nullptr), TBS_ST_RPC_FAILED);
  EXPECT_EQ(messages(),
            "Error: The Norvane host 'testhost' is installed in a client-only\n"
            "configuration. It cannot be contacted for Norvane services.\n");
}

TEST_F(Acquire, SurvivesEveryFailedAllocation) {
  start_broker();
  kesp_handle_t *handle = nullptr;
  kesp_status_t status = TBS_ST_OK;
  with_each_allocation_failing([&] { status = kesp_get_handle_prim("alpha", KESP_CRED_CALLER, &handle); },
                               [&](bool failed) {
                                 EXPECT_EQ(status != TBS_ST_OK, failed);
                                 EXPECT_EQ(handle == nullptr, failed);
                                 EXPECT_EQ(open_sockets(), failed ? 0 : 1);
                               });
  kesp_free_handle(handle);
}

TEST_F(Acquire, FaultReleasesEverything) {
  start_broker();
  acquire();
  kesp_handle_t *handle = nullptr;
  pfm_post(PFM_FAULT_QUIT);
  EXPECT_THROW(kesp_get_handle("alpha", &handle), pfm_fault_t);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(open_sockets(), 0);
}

TEST_F(Acquire, UnknownProtocolStopsTheProcess) {
  EXPECT_DEATH(acquire("alpha", 3), "");
  EXPECT_THAT(messages(), StartsWith("Error: Panic in lib/kesp/client/kesp_clnt"));
}

TEST_F(Acquire, GenericHandleConnectsFromAStrictRangeAndIsCachedApart) {
  TestBroker &broker = start_broker();
  const uint16_t first = sandbox.reserve_ports(2);
  setenv("NORVANE_MIN_PORT", std::to_string(first).c_str(), 1);
  setenv("NORVANE_MAX_PORT", std::to_string(first + 1).c_str(), 1);
  const Handle plain = acquire("alpha", KESP_PROTO_TCP);
  EXPECT_NE(broker.last(KESP_PROC_CONTACT).client_port, first);

  trace(4);
  kesp_handle_t *generic = nullptr;
  ASSERT_EQ(kesp_get_generic_service_handle("alpha", KESP_PROTO_TCP, KESP_PROG_SHIPPING, &generic), TBS_ST_OK);
  const Handle owned(generic);
  EXPECT_EQ(broker.last(KESP_PROC_CONTACT).client_port, first);
  EXPECT_THAT(messages(), EndsWith("\nhandle port allocated was " + std::to_string(first) + "\n"));
  EXPECT_EQ(generic->cached->generic, 1);
  EXPECT_EQ(acquire("alpha", KESP_PROTO_TCP)->cached, plain->cached);

  trace(0);
  EXPECT_EQ(kesp_get_generic_service_handle("beta", KESP_PROTO_TCP, KESP_PROG_SHIPPING, &generic), TBS_ST_FAILED);
  EXPECT_EQ(messages(),
            "Error: connect failed: Connection refused\nError: Unable to contact kesp_server on host 'beta'\n");
  EXPECT_EQ(open_sockets(), 2);
}

uint16_t broker_port() {
  uint16_t port = 0;
  kesp_get_port("any", &port);
  return port;
}

TEST_F(Acquire, MarkerFileSelectsTheWellKnownPort) {
  sandbox.write("private/.kesp_well_known_port", "");
  EXPECT_EQ(broker_port(), 371);
  EXPECT_EQ(messages(), "");
}

TEST_F(Acquire, UnknownServiceIsReportedOnce) {
  setenv("NORVANE_BROKER_PORT", "70000", 1);
  EXPECT_EQ(broker_port(), 371);
  EXPECT_EQ(broker_port(), 371);
  EXPECT_EQ(messages(),
            "Error: Unable to get port for service \"kesp\".\"udp\": No such file or directory; assuming 371\n");
}

}  // namespace
}  // namespace dorvik::test
