#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>

#include "clnt_timezone.h"
#include "credutl_client.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"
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

using Queries = LibraryTest;

TEST_F(Queries, SchedulingParametersGoToTheLocalBroker) {
  TestBroker &local = start_broker("127.0.0.1");
  local.serve(KESP_PROC_SCHED_INFO, ok_reply());
  const tbs_uuid_t uuid = uuid_of(3);
  const kesp_sched_params_t params{-1, 2};
  EXPECT_EQ(kesp_sched_info(nullptr, &uuid, &params), TBS_ST_OK);
  EXPECT_EQ(local.last(KESP_PROC_SCHED_INFO).body(), words(getpid(), uuid, -1, 2));
}

TEST_F(Queries, LocalPathIsAskedOfThePathsHost) {
  TestBroker &broker = start_broker();
  char local[KESP_LOCAL_PATH_SIZE] = "untouched";
  EXPECT_EQ(kesp_get_local_path(nullptr, "/plain/a:/b", 0, local), TBS_ST_FAILED);
  EXPECT_EQ(kesp_get_local_path("alpha", "/plain", 0, local), TBS_ST_MISMATCH);
  EXPECT_EQ(messages(), "Error: kesp_get_local_path call failed: RPC: Procedure unavailable\n");
  broker.script(KESP_PROC_GET_LOCAL_PATH, ok_reply(std::string(1024, 'p')));
  EXPECT_EQ(kesp_get_local_path("alpha", "/plain", 0, local), TBS_ST_RPC_FAILED);
  EXPECT_STREQ(local, "untouched");

  const std::string longest(1023, 'p');
  broker.serve(KESP_PROC_GET_LOCAL_PATH, ok_reply(longest));
  for (const char *path : {"alpha:/export/a", "/net/alpha/export/a"}) {
    EXPECT_EQ(kesp_get_local_path("", path, 5, local), TBS_ST_OK);
    EXPECT_EQ(broker.last(KESP_PROC_GET_LOCAL_PATH).body(), words(path, 5));
    EXPECT_EQ(local, longest);
  }
}

TEST_F(Queries, OnlyAPrivilegedUserTogglesRestarts) {
  TestBroker &local = start_broker("127.0.0.1");
  pretend_to_be_user(1000);
  EXPECT_EQ(kesp_toggle_server_restart(1, "view"), TBS_ST_FAILED);
  EXPECT_EQ(messages(), "Error: Only privileged users may perform server administration.\n");
  EXPECT_THAT(local.requests(), IsEmpty());

  pretend_to_be_user(0);
  local.script(KESP_PROC_TOGGLE_SERVER_RESTART, ok_reply(42));
  local.script(KESP_PROC_TOGGLE_SERVER_RESTART, refusal(TBS_ST_NO_ACCESS));
  for (const kesp_status_t expected : {42U, TBS_ST_NO_ACCESS, TBS_ST_MISMATCH})
    EXPECT_EQ(kesp_toggle_server_restart(1, "view"), expected);
  EXPECT_EQ(local.last(KESP_PROC_TOGGLE_SERVER_RESTART).body(), words(1, "view"));
  EXPECT_EQ(messages(), "");

  // The call to a broker that has gone is not reported, but reaching for it again is.
  local.die();
  EXPECT_EQ(kesp_toggle_server_restart(1, "view"), TBS_ST_FAILED);
  EXPECT_EQ(messages(), "");
  advance_clock(5);
  EXPECT_EQ(kesp_toggle_server_restart(1, "view"), TBS_ST_RPC_FAILED);
  const std::string refused = "Error: kesp_contact call failed: RPC: Unable to receive; Connection refused\n";
  EXPECT_EQ(messages(), refused + refused + "Error: Unable to contact kesp_server on host 'testhost'\n");
}

TEST_F(Queries, GroupSubstitutionFollowsItsSetting) {
  // Nobody knows this user, so all that is left of its groups is the primary one.
  const Words claimed = words(4 * 5, 4000000, 77, 2, 0, 1);
  const auto groups_seen = [&] {
    Decoded auth(xdr_credutl_auth_norvane_t, claimed);
    const credutl_client_t client{1, &*auth};
    credutl_identity_t identity{};
    EXPECT_EQ(credutl_client_identity(&client, &identity), TBS_ST_OK);
    return Words(identity.groups, identity.groups + identity.group_count);
  };
  const struct {
    const char *setting;
    kesp_status_t status;
    Words groups;
    const char *message;
  } cases[] = {
      {"0", TBS_ST_OK, {0, 1}, ""},
      {"x",
       TBS_ST_INVALID,
       {0, 1},
       "\"kesp_knob_get_integer(server_group_cache_lifetime)\" failed: invalid value or argument.\n"},
      {"120", TBS_ST_OK, {77}, "Server group list substitution enabled, cache lifetime = 120\n"},
  };
  for (const auto &expected : cases) {
    sandbox.write("host/server_group_lifetime", expected.setting);
    int enabled = -1;
    EXPECT_EQ(kesp_enable_server_group_substitution(0, &enabled), expected.status);
    EXPECT_EQ(enabled, expected.groups.size() == 1);
    EXPECT_EQ(groups_seen(), expected.groups);
    EXPECT_THAT(messages(), EndsWith(expected.message));
  }
}

// Each query runs in a process of its own, in which nothing is cached yet, and each row says what it gave: the status,
// the seconds that it took, whether it wrote to the caller's record, and the lines that it printed.
TEST_F(Queries, HostQueriesFailAsTheirHeaderSays) {
  TestBroker &alpha = start_broker();
  start_broker("127.0.0.3").stay_silent(KESP_PROC_CONTACT);
  start_broker("127.0.0.4").lack_program();
  const auto outcome = [&](const std::function<kesp_status_t(bool &wrote)> &query) {
    EXPECT_TRUE(in_child_process([&] {
      const time_t start = time(nullptr);
      bool wrote = false;
      const kesp_status_t status = query(wrote);
      sandbox.write("outcome", std::to_string(status) + " after " + std::to_string(time(nullptr) - start) + " s" +
                                   (wrote ? ", wrote" : "") + "\n");
      return true;
    }));
    return sandbox.read("outcome") + messages();
  };
  const auto hostinfo = [](const char *host) {
    return [host](bool &wrote) {
      clnt_hostinfo_t info{.hostname = text("mine")};
      const kesp_status_t status = kesp_hostinfo_timeout(host, 10, &info);
      wrote = info.hostname == nullptr || std::string(info.hostname) != "mine";
      if (status == TBS_ST_OK) kesp_hostinfo_free(&info);
      return status;
    };
  };
  const auto tzinfo = [](const char *host) {
    return [host](bool &wrote) {
      clnt_tz_info_t zone{.st_name = "mine"};
      clnt_tz_info_t *const place = &zone;
      const kesp_status_t status = kesp_tzinfo(2030, host, &place);
      wrote = std::string(zone.st_name) != "mine";
      return status;
    };
  };
  const std::string port_unknown =
      "Error: Unable to get port for service \"kesp\".\"udp\": No such file or directory; assuming 371\n";
  const struct {
    const char *failure;
    const char *host;
    std::function<void()> prepare;
    std::string hostinfo, tzinfo;
  } rows[] = {
      {"nothing listens", "127.0.0.9", {}, "1004 after 0 s\n", "1004 after 0 s\n"},
      {"the broker port is assumed", "127.0.0.9", [] { setenv("NORVANE_BROKER_PORT", "70000", 1); },
       "1004 after 0 s\n" + port_unknown, "1004 after 0 s\n" + port_unknown},
      {"unknown host", "nowhere", {}, "1002 after 0 s\n", "1002 after 0 s\n"},
      {"the broker is silent", "beta", {}, "1004 after 10 s\n", "1004 after 4 s\n"},
      {"the server there lacks the broker's program", "127.0.0.4", {}, "1004 after 0 s\n", "1004 after 0 s\n"},
      {"the answer to the contact cannot be read", "alpha",
       [&] {
         for (int query = 0; query < 2; ++query) alpha.script(KESP_PROC_CONTACT, words(0));
       },
       "1004 after 0 s\n", "1004 after 0 s\n"},
      {"the broker refuses the contact", "alpha",
       [&] {
         for (int query = 0; query < 2; ++query)
           alpha.script(KESP_PROC_CONTACT, words(0, TBS_ST_NO_ACCESS, KESP_PROTOCOL_VERSION));
       },
       "1063 after 0 s\n", "1063 after 0 s\n"},
      {"the question is not answered", "alpha",
       [&] {
         alpha.stay_silent(KESP_PROC_HOSTINFO);
         alpha.stay_silent(KESP_PROC_TZINFO);
       },
       "1004 after 4 s\n", "1004 after 4 s\n"},
      {"the broker lacks the procedure", "alpha",
       [&] {
         alpha.lack(KESP_PROC_HOSTINFO);
         alpha.lack(KESP_PROC_TZINFO);
       },
       "1007 after 0 s\n", "1007 after 0 s\n"},
      {"the answer to the question cannot be read", "alpha",
       [&] {
         alpha.script(KESP_PROC_HOSTINFO, words(0));
         alpha.script(KESP_PROC_TZINFO, words(0));
       },
       "1001 after 0 s\n", "1001 after 0 s\n"},
      {"the broker refuses the question", "alpha",
       [&] {
         alpha.script(KESP_PROC_HOSTINFO, refusal(TBS_ST_NO_ACCESS));
         alpha.script(KESP_PROC_TZINFO, refusal(TBS_ST_NO_ACCESS));
       },
       "1063 after 0 s, wrote\n", "1063 after 0 s\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.failure);
    if (row.prepare) row.prepare();
    EXPECT_EQ(outcome(hostinfo(row.host)), row.hostinfo);
    EXPECT_EQ(outcome(tzinfo(row.host)), row.tzinfo);
    setenv("NORVANE_BROKER_PORT", std::to_string(sandbox.port()).c_str(), 1);
  }
}

TEST_F(Queries, ProbeFailsWhereNothingListens) {
  EXPECT_EQ(kesp_nonblock_connect_ping("nowhere"), 0);
  EXPECT_THAT(messages(), StartsWith("Error: Operation \"getaddrinfo()\" failed for \"nowhere\": "));
  EXPECT_EQ(kesp_nonblock_connect_ping("alpha"), 0);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(open_sockets(), 0);
}

TEST_F(Queries, ProbeFindsTheAddressThatListens) {
  const std::string own_address = "127.3.71." + std::to_string(1 + getpid() % 250);
  const Descriptor listener = open_socket(SOCK_STREAM, own_address, 371);
  if (!listener) GTEST_SKIP() << "the probe's port is fixed at 371, which only root can bind";
  ASSERT_EQ(listen(listener.get(), 0), 0);
  set_host_addresses("two", {"127.0.0.2", own_address});
  trace(3);
  EXPECT_EQ(kesp_nonblock_connect_ping("two"), 1);
  EXPECT_THAT(messages(), AllOf(StartsWith("trying two (127.0.0.2): port: 371 using fd: "),
                                HasSubstr("Error: Failed to connect to two on port 371 (Connection refused)\nconnected "
                                          "to two on port 371 with socket ")));

  // That connection fills the backlog, so the next one gets no answer.
  eventfd_write(unanswered_requests_fd(), 1);
  EXPECT_EQ(kesp_nonblock_connect_ping("two"), 0);
  EXPECT_THAT(messages(),
              EndsWith("Error: Timed out (1 tries) trying to connect to two\nWarning: Timed out connecting to two\n"));
  EXPECT_EQ(open_sockets(), 1);
}

}  // namespace
}  // namespace dorvik::test
