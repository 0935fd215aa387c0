#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

constexpr char kParameterFile[] = "config/services/kesp_rt_params.conf";

class Sockets : public LibraryTest {
 protected:
  // The families and ports of the sockets that kesp_alloc_sockets makes.
  static Words allocate(uint32_t program, kesp_status_t expected = TBS_ST_OK) {
    kesp_sock_desc_t sockets[KESP_MAX_PORTS] = {};
    uint32_t count = 9;
    EXPECT_EQ(kesp_alloc_sockets(SOCK_STREAM, 1, program, sockets, &count), expected);
    kesp_server_port_list_t list{};
    EXPECT_EQ(kesp_port_list_from_socket_vec(sockets, count, &list), TBS_ST_OK);
    for (uint32_t i = 0; i < count; ++i) close(sockets[i].fd);
    return encode(xdr_kesp_server_port_list_t, list);
  }
};

std::string range_of(uint32_t program) {
  uint16_t lowest = 0;
  uint16_t highest = 0;
  int32_t strict = -1;
  if (!kesp_bindport_has_port_range(program, &lowest, &highest, &strict)) return "none";
  return std::to_string(lowest) + "-" + std::to_string(highest) + (strict != 0 ? " strict" : "");
}

TEST_F(Sockets, ParameterFile) {
  int32_t value = 1;
  EXPECT_EQ(kesp_get_rt_param(KESP_RT_IDLE_SLOPE, &value), TBS_ST_NO_FILE);
  EXPECT_EQ(kesp_get_rt_param(KESP_RT_COUNT, &value), TBS_ST_FAILED);

  const struct {
    std::string contents;
    kesp_status_t status;
    int32_t value;
  } cases[] = {
      {"OTHER 1\n  IDLE_SLOPE = 42 # 7\nIDLE_SLOPE 43\n", TBS_ST_OK, 42},
      {"IDLE_SLOPE=-12\n", TBS_ST_OK, 12},
      {std::string(300, ' ') + "IDLE_SLOPE 5", TBS_ST_OK, 5},
      {"IDLE_SLOPE 99999999999999999999\n", TBS_ST_OK, INT32_MAX},
      {"IDLE_SLOPE # 5\nIDLE_SLOPE 6\n", TBS_ST_FAILED, 0},
      {"# IDLE_SLOPE 5\n", TBS_ST_NO_FILE, 0},
  };
  for (const auto &expected : cases) {
    sandbox.write(kParameterFile, expected.contents);
    EXPECT_EQ(kesp_get_rt_param(KESP_RT_IDLE_SLOPE, &value), expected.status) << expected.contents;
    EXPECT_EQ(value, expected.value) << expected.contents;
  }
}

TEST_F(Sockets, PortRanges) {
  const struct {
    uint32_t program;
    const char *file;
    const char *environment_min;
    const char *environment_max;
    const char *range;
  } cases[] = {
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 5000\nTVSHP_MAX_PORT 5010\n", "1", "9", "5000-5010"},
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 100\nTVSHP_MAX_PORT 70000\nTVSHP_STRICT 1\n", "", "", "1026-65535 strict"},
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 3000\nTVSHP_MAX_PORT 3000\n", "4000", "4010", "none"},
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 0\nTVSHP_MAX_PORT 3000\n", "", "", "none"},
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 70000\nTVSHP_MAX_PORT 70010\n", "", "", "none"},
      {KESP_PROG_SHIPPING, "TVSHP_MIN_PORT 5000\nTVSHP_STRICT 0\n", "4000", "4010", "4000-4010 strict"},
      {KESP_PROG_SHIPPING, "", "-9", "-5", "none"},
      {KESP_PROG_ADMIN, "VNADM_SVR_PORT 80\n", "", "", "1024-1024"},
      {KESP_PROG_REPLICATION_ADMIN, "TVADM_SVR_PORT 70000\n", "", "", "65534-65534"},
      {KESP_PROGRAM, "", "4000", "4010", "none"},
  };
  for (const auto &expected : cases) {
    sandbox.write(kParameterFile, expected.file);
    setenv("NORVANE_MIN_PORT", expected.environment_min, 1);
    setenv("NORVANE_MAX_PORT", expected.environment_max, 1);
    EXPECT_TRUE(in_child_process([&] { return range_of(expected.program) == expected.range; })) << expected.file;
  }
}

TEST_F(Sockets, FileIsReadOnceAndTheEnvironmentUntilItGivesARange) {
  EXPECT_EQ(range_of(KESP_PROG_SHIPPING), "none");
  EXPECT_EQ(range_of(KESP_PROG_ADMIN), "none");
  sandbox.write(kParameterFile, "TVSHP_MIN_PORT 5000\nTVSHP_MAX_PORT 5010\nVNADM_SVR_PORT 6000\n");
  EXPECT_EQ(range_of(KESP_PROG_ADMIN), "none");
  setenv("NORVANE_MIN_PORT", "4000", 1);
  for (const char *highest : {"4010", "4020"}) {
    setenv("NORVANE_MAX_PORT", highest, 1);
    EXPECT_EQ(range_of(KESP_PROG_SHIPPING), "4000-4010 strict");
  }
}

TEST_F(Sockets, BindTakesTheFirstFreePortOfTheRange) {
  const uint16_t first = sandbox.reserve_ports(2);
  sandbox.write(kParameterFile,
                "TVSHP_MIN_PORT " + std::to_string(first) + "\nTVSHP_MAX_PORT " + std::to_string(first + 1));
  const Descriptor taken = open_socket(SOCK_DGRAM, "127.0.0.1", first);
  const Descriptor lucky(socket(AF_INET, SOCK_DGRAM, 0));
  const Descriptor unlucky(socket(AF_INET, SOCK_DGRAM, 0));
  ks_sockaddr_storage_t address = make_address("127.0.0.1", 0);

  EXPECT_EQ(kesp_bindport(lucky.get(), &address.sa, sizeof address.in4, KESP_PROG_SHIPPING, 1, 0), TBS_ST_OK);
  EXPECT_EQ(sysutl_sockaddr_get_port(&address.sa), first + 1);
  EXPECT_EQ(kesp_bindport(unlucky.get(), &address.sa, sizeof address.in4, KESP_PROG_SHIPPING, 1, 0), TBS_ST_NO_PORT);
  EXPECT_EQ(messages(), "Error: Unable to allocate port in specified range: " + std::to_string(first) + ", " +
                            std::to_string(first + 1) + "\n");

  for (const int report_failures : {0, 1}) {
    EXPECT_EQ(kesp_bindport(unlucky.get(), &address.sa, sizeof address.in4, KESP_PROG_SHIPPING, 0, report_failures),
              TBS_ST_FAILED);
  }
  EXPECT_EQ(messages(), "Error: Operation \"bind\" failed: Address already in use.\n");
}

TEST_F(Sockets, AllocatesTheFamiliesThatAreAllowed) {
  const uint16_t port = sandbox.reserve_ports(1);
  sandbox.write(kParameterFile, "VNADM_SVR_PORT " + std::to_string(port));
  trace(3);
  EXPECT_EQ(allocate(KESP_PROG_ADMIN), words(2, 2, port, 1, port));
  const std::string rest = ", fd = [0-9]+, port = " + std::to_string(port) + ", protocol = TCP.\n";
  EXPECT_THAT(messages(), testing::MatchesRegex("Successfully allocated socket.\nSocket info: family = AF_INET6" +
                                                rest + "Socket info: family = AF_INET" + rest));

  trace(1);
  setenv("NORVA_IP_VERSION", "6", 1);
  EXPECT_EQ(allocate(KESP_PROG_ADMIN), words(1, 2, port));
  EXPECT_EQ(messages(),
            "Warning: Environment variable only allows AF_INET6 sockets.\nError: can't create a socket: 1\n");
  setenv("NORVA_IP_VERSION", "4", 1);
  EXPECT_EQ(allocate(KESP_PROG_ADMIN), words(1, 1, port));
  EXPECT_EQ(messages(),
            "Warning: Environment variable only allows AF_INET4 sockets.\nError: can't create AF_INET6 socket.\n");

  const Descriptor taken = open_socket(SOCK_STREAM, "127.0.0.1", port);
  EXPECT_EQ(allocate(KESP_PROG_ADMIN, TBS_ST_FAILED), words(0));
  EXPECT_EQ(open_sockets(), 1);
}

TEST_F(Sockets, PortListRefusesWhatItCannotDescribe) {
  kesp_sock_desc_t sockets[3] = {{3, make_address("127.0.0.1", 80), KESP_PROTO_UDP}};
  kesp_server_port_list_t list{};
  EXPECT_EQ(kesp_port_list_from_socket_vec(sockets, 2, &list), TBS_ST_FAILED);
  EXPECT_EQ(list.count, 1U);
  EXPECT_EQ(kesp_port_list_from_socket_vec(sockets, 3, &list), TBS_ST_FAILED);
  EXPECT_EQ(list.count, 0U);
}

}  // namespace
}  // namespace dorvik::test
