// The test broker shares the library's routines, so a mistake in one would cancel out. Here they meet literal words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "clnt_timezone.h"
#include "tbs_uuid.h"
#include "tests/support/fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

const tbs_uuid_t kUuid = uuid_of(0xab);
constexpr kesp_hdr_req_t kRequest{-2, 7};
constexpr kesp_hdr_reply_t kOk{9, 0};
constexpr kesp_hdr_reply_t kRefused{9, 1007};
constexpr kesp_rpc_trait_t kTrait{390520, 2, -1};
constexpr kesp_server_port_list_t kPorts{2, {{AF_INET6, 600}, {AF_INET, 400}}};
const Words kRequestWords = {0xfffffffe, 7};
const Words kTraitWords = {390520, 2, 0xffffffff};
const Words kPortWords = {2, 2, 600, 1, 400};

TEST(BrokerWire, ContactAndFindServer) {
  EXPECT_TRUE(has_wire_form(xdr_kesp_null_req_t, {kRequest}, kRequestWords));
  EXPECT_TRUE(has_wire_form(xdr_kesp_null_reply_t, {kRefused}, {9, 1007}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_contact_req_t, {kRequest, 6}, words(kRequestWords, 6)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_contact_reply_t, {kRefused, 5}, {9, 1007, 5}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_protocol_in_t, 2, {2}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_find_server_req_t, {kRequest, kTrait, kUuid, text("/p")},
                            words(kRequestWords, kTraitWords, kUuid, "/p")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_find_server_reply_t, {kOk, 0, kUuid, text("/p"), kPorts},
                            words(9, 0, 0, kUuid, "/p", kPortWords)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_find_server_reply_t, {kOk, 33, kUuid, text("/p"), kPorts}, {9, 0, 33}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_find_server_reply_t, {kRefused, 0, kUuid, text("/p"), kPorts}, {9, 1007}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_find_server_v70_reply_t,
                            {kOk, 0, kUuid, text("/p"), make_address("10.0.0.1", 400).in4},
                            words(9, 0, 0, kUuid, "/p", 1, 400, 0x0a000001)));
}

TEST(BrokerWire, ServersAndHosts) {
  EXPECT_TRUE(has_wire_form(xdr_kesp_register_server_req_t, {kRequest, kTrait, kUuid, text("/p"), kPorts, 77},
                            words(kRequestWords, kTraitWords, kUuid, "/p", kPortWords, 77)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_server_idle_req_t, {kRequest, 77, -1}, words(kRequestWords, 77, -1)));
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_server_alternate_uuid_req_t, {kRequest, 77, kUuid}, words(kRequestWords, 77, kUuid)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_list_servers_req_t, {kRequest, 3, 1088}, words(kRequestWords, 3, 1088)));

  const clnt_hostinfo_t info{text("h"), text("p"),  text("v"), text("o"), text("ov"),
                             text("m"), text("rh"), nullptr,   text(""),  text("x")};
  const Words info_words = words(1, "h", 1, "p", 1, "v", 1, "o", 1, "ov", 1, "m", 1, "rh", 0, 1, "", 1, "x");
  clnt_entry_t mapped{make_address("::ffff:10.0.0.1", 9), info, 11, 22};
  EXPECT_TRUE(has_wire_form(xdr_kesp_hostinfo_reply_t, {kOk, info}, words(9, 0, info_words)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_clnt_list_register_req_t, {kRequest, info}, words(kRequestWords, info_words)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_clnt_list_lookup_req_t, {kRequest, text("h")}, words(kRequestWords, "h")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_clnt_list_lookup_reply_t, {kOk, mapped},
                            words(9, 0, 2, 9, 0, 0, 0xffff, 0x0a000001, info_words, 11, 22)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_clnt_list_lookup_v70_reply_t, {kOk, mapped},
                            words(9, 0, 0, 0, 0x0a000001, info_words, 11, 22)));
  EXPECT_TRUE(
      has_wire_form(xdr_clnt_entry_v70_t, {make_address("fe80::1", 9), info}, words(0, 0, 0, info_words, 0, 0)));
  EXPECT_EQ(encode(xdr_kesp_clnt_list_get_v70_reply_t, {kOk, 1, 2, 1, &mapped}),
            words(9, 0, 1, 2, 1, 0, 0, 0x0a000001, info_words, 11, 22));
  EXPECT_TRUE(has_wire_form(xdr_kesp_remote_build_hi_reply_t, {kRefused, 1, 2, 3, 4, text("a"), text("b"), text("c")},
                            words(9, 1007, 1, 2, 3, 4, "a", "b", "c")));
  EXPECT_FALSE(Decoded(xdr_clnt_hostinfo_t, words(1, std::string(256, 'h'), Words(9))));
}

TEST(BrokerWire, Queries) {
  const clnt_tz_info_t zone{1, 0xf7, -60, -60, "CET", "CEST", {131, 9, 26, 0, 3, 0, 0}, {131, 2, 30, 0, 2, 1, 2}};
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_sched_info_req_t, {kRequest, 77, kUuid, {-1, 5}}, words(kRequestWords, 77, kUuid, -1, 5)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_get_local_path_req_t, {kRequest, text("/p"), 5}, words(kRequestWords, "/p", 5)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_get_local_path_reply_t, {kOk, text("/p")}, words(9, 0, "/p")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_tz_info_req_t, {kRequest, 2031}, words(kRequestWords, 2031)));
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_tz_info_reply_t, {kOk, zone},
                    words(9, 0, 1, 0xf7, -60, -60, "CET", "CEST", 131, 9, 26, 0, 3, 0, 0, 131, 2, 30, 0, 2, 1, 2)));
  EXPECT_FALSE(Decoded(xdr_clnt_tz_info_t, words(1, 0, 0, 0, std::string(64, 'n'), "", Words(14))));
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_toggle_server_restart_req_t, {kRequest, 1, text("s")}, words(kRequestWords, 1, "s")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_toggle_server_restart_reply_t, {kOk, 4}, {9, 0, 4}));
}

TEST(BrokerWire, PortListsCarryAtMostTwoKnownFamilies) {
  EXPECT_TRUE(has_wire_form(xdr_kesp_server_port_list_t, {5, {{AF_INET, 1}, {AF_INET6, 2}}}, {5, 1, 1, 2, 2}));
  Decoded shorter(xdr_kesp_server_port_list_t, {1, 2, 80}, kPorts);
  EXPECT_EQ(shorter->ports[0].family, AF_INET6);
  EXPECT_EQ(shorter->ports[1].family, 0);
  EXPECT_EQ(shorter->ports[1].port, 0U);
  EXPECT_FALSE(Decoded(xdr_kesp_server_port_t, {3, 80}));
  EXPECT_THAT(encode(xdr_kesp_server_port_t, {AF_UNIX, 80}), IsEmpty());
}

}  // namespace
}  // namespace dorvik::test
