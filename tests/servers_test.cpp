/*
 * Exercises the calls by which a server announces itself to the broker and by which a client finds
 * it and connects. One test runs a real echo server as a child process and follows it from its
 * inherited sockets to its exit, while the others set up the broker's replies and check addresses,
 * statuses and messages. Those checks rely on messages() handing over what was reported since the
 * last call and then starting afresh.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rpc/rpc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <string>
#include <utility>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/wire.h"
#include "pfm.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

constexpr kesp_rpc_trait_t kEcho{400123, 1, 0};
const tbs_uuid_t kUuid = uuid_of(0x11);

class Servers : public LibraryTest {
 protected:
  // The addresses found, or the status.
  static std::string find(const char *host) {
    kesp_server_addr_t found{};
    const kesp_status_t status = kesp_find_server(acquire(host).get(), &kEcho, &kUuid, "/p", &found);
    if (status != TBS_ST_OK) return std::to_string(status);
    return address_text(found.addrs[0]) + (found.addr_count > 1 ? " " + address_text(found.addrs[1]) : "");
  }

  kesp_status_t connect(const char *host, bool tcp) {
    // Starts from a new structure with fd 0 and clnt null, so what a test reads afterwards was set
    // by the library. A client from an earlier call is not destroyed here; that is left to the
    // test.
    connection = {.retry_wait = 1, .use_tcp = tcp};
    return kesp_connect_to_server(host, &kEcho, &connection, &kUuid, nullptr, "echo");
  }

  // Takes the text by value because argv needs a writable string. argc goes in as 2 and comes back
  // as 1 when the switch was taken out.
  static kesp_status_t take_switch(std::string last, int &argc, uint32_t &count) {
    char *argv[] = {text("server"), last.data()};
    kesp_sock_desc_t sockets[KESP_MAX_INHERITED_SOCKETS];
    argc = 2;
    return kesp_server_get_sockets(&argc, argv, sockets, &count);
  }

  kesp_server_conn_t connection{};
};

// In the current form the location is a count followed by pairs of address kind and port, where
// kind 1 goes with IPv4 and kind 2 with IPv6.
Words found_at(const Words &location) { return ok_reply(0, kUuid, "/p", location); }

TEST_F(Servers, StartedServerRegistersServesAndEndsWithItsLifeline) {
  TestBroker &broker = start_broker("127.0.0.1");
  std::promise<Words> registered;
  broker.serve(KESP_PROC_REGISTER_SERVER, xdr_kesp_register_server_req_t,
               [&](const kesp_register_server_req_t &request) {
                 registered.set_value(encode(xdr_kesp_server_port_list_t, request.ports));
                 return ok_reply();
               });

  const uint16_t port = sandbox.reserve_ports(1);
  Descriptor inherited[] = {Descriptor(), open_socket(SOCK_DGRAM, "127.0.0.1", port),
                            open_socket(SOCK_STREAM, "127.0.0.1", port)};
  int lifeline[2];
  // Close-on-exec keeps the write end out of the child. If the child held a copy, closing the end
  // here would never bring it an end of file.
  ASSERT_EQ(pipe2(lifeline, O_CLOEXEC), 0);
  inherited[0].reset(lifeline[0]);
  // Clears the flag on the three descriptors that the child must inherit: the read end and the two
  // sockets.
  for (const Descriptor &fd : inherited) sysutl_set_cloexec_file(fd.get(), 0);
  // With descriptors 5, 6 and 7 this gives "-S5:6,udp:7,tcp": the lifeline first, then each socket
  // and its protocol.
  std::string broker_switch = "-S" + std::to_string(inherited[0].get()) + ":" + std::to_string(inherited[1].get()) +
                              ",udp:" + std::to_string(inherited[2].get()) + ",tcp";
  char *argv[] = {text("echo"), broker_switch.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, ECHO_SERVER, nullptr, nullptr, argv, environ), 0);
  // Blocks until the child has registered, so that the broker's answer holds the ports which the
  // child really announced.
  broker.serve(KESP_PROC_FIND_SERVER, found_at(registered.get_future().get()));

  for (const bool tcp : {true, false}) {
    ASSERT_EQ(connect(nullptr, tcp), TBS_ST_OK);
    int number = 41;
    EXPECT_EQ(
        clnt_call(connection.clnt, 1, as_xdrproc(xdr_int), &number, as_xdrproc(xdr_int), &number, (timeval{20, 0})),
        RPC_SUCCESS);
    EXPECT_EQ(number, 42);
    clnt_destroy(connection.clnt);
    // Destroying the client has closed its socket as well, so the test must not close it again.
    EXPECT_EQ(fcntl(connection.fd, F_GETFD), -1);
  }

  // Closing the last write end is what makes the child quit, so it has to come before the wait.
  close(lifeline[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, W_EXITCODE(PFM_FAULT_QUIT, 0));
  // The two sockets share one port number, so a single pair is registered for both.
  EXPECT_EQ(broker.last(KESP_PROC_REGISTER_SERVER).body(), words(400123, 1, 0, uuid_of(0), "/echo", 1, 1, port, child));
  EXPECT_EQ(sandbox.read("log/echo_server"),
            "echo(" + std::to_string(child) + "): serving 2 sockets with 1 argument\n");
}

TEST_F(Servers, SwitchSyntax) {
  const Descriptor udp = open_socket(SOCK_DGRAM, "127.0.0.1", 0);
  const std::string item = ":" + std::to_string(udp.get()) + ",udp";
  std::string too_many = "-S0";
  // The bound is inclusive, which makes one item more than the array of sockets can take.
  for (int i = 0; i <= KESP_MAX_INHERITED_SOCKETS; ++i) too_many += item;

  // A switch that is not recognised leaves argc at 2, while a malformed one is still consumed. On
  // failure the count tells how many sockets had been taken: 1 when a good item comes before an
  // unknown protocol.
  const struct {
    std::string last;
    kesp_status_t status;
    uint32_t count;
  } cases[] = {
      {"-S0", TBS_ST_OK, 0},
      {"-S0" + item + item, TBS_ST_OK, 2},
      {"-x0", TBS_ST_NOT_FOUND, 0},
      {"-Sx", TBS_ST_NOT_FOUND, 0},
      {"-S0:", TBS_ST_FAILED, 0},
      {"-S0" + item + ":6,sctp", TBS_ST_FAILED, 1},
      {"-S0:x,udp", TBS_ST_FAILED, 0},
      {"-S0" + item + std::string(40, 'p'), TBS_ST_FAILED, 0},
      {too_many, TBS_ST_FAILED, KESP_MAX_INHERITED_SOCKETS},
  };
  int argc = 0;
  // Carried over from case to case, so the 0 expected right after the case with two sockets shows
  // that the call resets it.
  uint32_t count = 0;
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.last);
    EXPECT_EQ(take_switch(expected.last, argc, count), expected.status);
    EXPECT_EQ(argc, expected.status == TBS_ST_NOT_FOUND ? 2 : 1);
    EXPECT_EQ(count, expected.count);
    if (expected.status == TBS_ST_FAILED) {
      EXPECT_THAT(messages(), EndsWith("Invalid syntax for switch: " + expected.last));
    } else {
      EXPECT_EQ(messages(), "");
    }
  }
  // The syntax is right here, so the failure comes from asking for the address of a descriptor
  // that is not open.
  EXPECT_EQ(take_switch("-S0:999,tcp", argc, count), TBS_ST_FAILED);
  EXPECT_THAT(messages(), EndsWith("\nError: getsockname: Bad file descriptor\n"));
}

TEST_F(Servers, StateReportsGoToTheGivenOrTheLocalBroker) {
  TestBroker &local = start_broker("127.0.0.1");
  local.serve(KESP_PROC_SERVER_IDLE, ok_reply());
  local.serve(KESP_PROC_SERVER_BUSY, refusal(TBS_ST_NOT_FOUND));
  EXPECT_EQ(kesp_server_idle(nullptr, -5), TBS_ST_OK);
  EXPECT_EQ(local.last(KESP_PROC_SERVER_IDLE).body(), words(getpid(), -5));
  EXPECT_EQ(kesp_server_busy(nullptr, &kUuid), TBS_ST_NOT_FOUND);
  // Only this handle's reference is left, so the calls with a null handle have given back the ones
  // they took.
  EXPECT_EQ(acquire(nullptr)->cached->refcount, 1);

  TestBroker &other = start_broker();
  // The broker has no answer for this procedure, yet it records the request, whose body can still
  // be checked.
  EXPECT_EQ(kesp_server_alternate_uuid(acquire().get(), &kUuid), TBS_ST_RPC_FAILED);
  EXPECT_EQ(other.last(KESP_PROC_SERVER_ALTERNATE_UUID).body(), words(getpid(), kUuid));
  EXPECT_EQ(messages(), "Error: kesp_server_alternate_uuid call failed: RPC: Procedure unavailable\n");

  // A socket without an address family is turned down before anything is sent, as the count of 0
  // shows.
  const kesp_sock_desc_t no_family{};
  EXPECT_EQ(kesp_register_server(nullptr, &kEcho, &kUuid, "", &no_family, 1), TBS_ST_FAILED);
  EXPECT_EQ(local.count(KESP_PROC_REGISTER_SERVER), 0U);
}

TEST_F(Servers, FindPairsTheBrokersAddressesWithThePorts) {
  set_host_addresses("dual", {"127.0.0.2", "::1"});
  TestBroker &broker = start_broker();
  // The result follows the order of the host's addresses, not of the ports: 600 comes first in the
  // reply and last in the text. An address whose kind has no port is dropped. Port 70000 does not
  // fit in 16 bits. The last reply promises two pairs and holds one, and it alone logs a message.
  const std::pair<Words, const char *> cases[] = {
      {found_at({2, 2, 600, 1, 400}), "127.0.0.2:400 [::1]:600"},
      {found_at({1, 2, 600}), "[::1]:600"},
      {found_at({1, 1, 70000}), "1007"},
      {found_at({0}), "1007"},
      {ok_reply(77), "1007"},
      {refusal(1063), "1063"},
      {found_at({2, 1, 400}), "1004"},
  };
  for (const auto &[reply, expected] : cases) {
    broker.script(KESP_PROC_FIND_SERVER, reply);
    EXPECT_EQ(find("dual"), expected);
  }
  EXPECT_EQ(messages(), "Error: kesp_find_server call failed: RPC: Can't decode result\n");
}

TEST_F(Servers, FindThroughAnOlderBroker) {
  for (const char *host : {"::1", "127.0.0.2"}) {
    TestBroker &broker = start_broker(host);
    broker.speak_protocol(5);
    // The result for "alpha" joins this port with the host's own address and ignores the one in
    // the reply. Over IPv6 the same reply gives 1001. Each broker has two replies, so the third
    // call for "alpha" meets none and ends in 1004.
    broker.script(KESP_PROC_FIND_SERVER_V70, found_at({1, 400, 0x0a000001}));
    broker.script(KESP_PROC_FIND_SERVER_V70, ok_reply(77));
  }
  EXPECT_EQ(find("::1"), "1001");
  EXPECT_EQ(find("alpha"), "127.0.0.2:400");
  EXPECT_EQ(find("alpha"), "1007");
  EXPECT_EQ(find("alpha"), "1004");
  EXPECT_THAT(messages(), StartsWith("Error: kesp_find_server_v70 call failed"));
}

TEST_F(Servers, GenericHandleFindsGenericServicesOnly) {
  TestBroker &broker = start_broker();
  broker.serve(KESP_PROC_FIND_SERVER, found_at({1, 1, 400}));
  kesp_handle_t *generic = nullptr;
  ASSERT_EQ(kesp_get_generic_service_handle("alpha", KESP_PROTO_UDP, KESP_PROG_SHIPPING, &generic), TBS_ST_OK);
  const Handle owned(generic);
  const kesp_rpc_trait_t shipping{KESP_PROG_SHIPPING, 1, 0};
  kesp_server_addr_t found{};
  EXPECT_EQ(kesp_find_server(generic, &shipping, &kUuid, nullptr, &found), TBS_ST_OK);
  // The program number is checked before a request goes out, which is why the broker has counted
  // only one.
  EXPECT_EQ(kesp_find_server(generic, &kEcho, &kUuid, nullptr, &found), TBS_ST_FAILED);
  EXPECT_THAT(messages(), EndsWith("non-generic server (program number: 400123).\n"));
  EXPECT_EQ(broker.count(KESP_PROC_FIND_SERVER), 1U);
  EXPECT_EQ(find("alpha"), "127.0.0.2:400");
}

TEST_F(Servers, ConnectTriesEachAddress) {
  set_host_addresses("dual", {"127.0.0.2", "::1"});
  const uint16_t port = sandbox.reserve_ports(1);
  start_broker().serve(KESP_PROC_FIND_SERVER, found_at({2, 1, port, 2, port}));
  EXPECT_EQ(connect("dual", true), TBS_ST_FAILED);
  EXPECT_EQ(connection.clnt, nullptr);
  EXPECT_EQ(open_sockets(), 1);
  EXPECT_EQ(messages(), "Error: Unable to create connection to echo on host dual.\n");

  // Listens on IPv6 only, so the first address is refused and the second is used. The refusal
  // still shows up as a warning.
  const Descriptor listener = open_socket(SOCK_STREAM, "::1", port);
  trace(2);
  ASSERT_EQ(connect("dual", true), TBS_ST_OK);
  clnt_destroy(connection.clnt);
  EXPECT_THAT(
      messages(),
      testing::MatchesRegex("kesp_tcp clnt 0x.* socket [0-9]+ local .::1.:[0-9]+ remote .::1.:" + std::to_string(port) +
                            "\nWarning: ks_clnttcp_create: RPC: Remote system error; Connection refused\n"));
}

TEST_F(Servers, ConnectReportsEachStage) {
  EXPECT_EQ(connect("nowhere", false), TBS_ST_NOT_FOUND);
  EXPECT_THAT(messages(), EndsWith("Error: Unable to find kesp_server on host 'nowhere'\n"));

  TestBroker &broker = start_broker();
  broker.script(KESP_PROC_FIND_SERVER, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(connect("alpha", false), TBS_ST_NO_ACCESS);
  EXPECT_EQ(
      messages(),
      "Error: Unable to find echo (uuid: 11111111-1111-1111-1111-111111111111 path: ) in kesp_server on host alpha.\n");

  broker.script(KESP_PROC_FIND_SERVER, found_at({1, 1, 400}));
  // The broker knows an IPv4 port only and the variable allows IPv6 only, so no address is left to
  // try.
  setenv("NORVA_IP_VERSION", "6", 1);
  EXPECT_EQ(connect("alpha", false), TBS_ST_FAILED);
  EXPECT_EQ(connection.fd, -1);
  EXPECT_EQ(messages(),
            "Warning: Environment variable only allows AF_INET6 sockets.\nError: Unable to create connection to echo "
            "on host alpha.\n");
}

}  // namespace
}  // namespace dorvik::test
