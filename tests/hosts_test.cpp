/*
 * Checks what the client library learns about hosts, both for the local machine and through a
 * broker, and how it lists, registers and writes out clients. Most tests start a test broker on a
 * loopback address, give it a raw reply built from words, call the library, and compare the
 * decoded result, the request that arrived and the printed messages. Reading messages() also
 * empties it, so a comparison covers the output since the previous one. Replies with absurd
 * lengths or counts stand beside good ones to show that a bad answer becomes a status. Markers and
 * list files live in the sandbox, and ageing is done by moving the test clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "clnt_list.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using Hosts = LibraryTest;
namespace fs = std::filesystem;

// A host record with a name and an operating system, and no other field.
Words host_words(const char *osname = "Plan") { return words(1, "far", 0, 0, 1, osname, 0, 0, 0, 0, 0, 0); }

// The fields that a test can foretell, or the status.
std::string hostinfo_of(const char *host) {
  clnt_hostinfo_t info{};
  const kesp_status_t status = kesp_hostinfo(host, &info);
  if (status != TBS_ST_OK) return std::to_string(status);
  std::string fields;
  // Each field is followed by a space and a null one is written as "-", so a record with just a
  // name and an operating system reads "far - Plan - - - - ".
  for (const char *field :
       {info.hostname, info.product, info.osname, info.registry_host, info.region, info.aux_text, info.extra}) {
    fields += std::string(field != nullptr ? field : "-") + " ";
  }
  kesp_hostinfo_free(&info);
  return fields;
}

TEST_F(Hosts, LocalHostIsDescribedWithoutABroker) {
  utsname system{};
  uname(&system);
  const std::string known = std::string("testhost Norvane ") + system.sysname;
  sandbox.write("host/rgy_region.conf", "east\n");
  // The region file alone does not show: the region stays "-" until a registry host is configured
  // too. After that the record gains "alpha" and "east", and the client_only file adds the option
  // word at the end.
  EXPECT_EQ(hostinfo_of(nullptr), known + " - - - - ");
  sandbox.write("host/rgy_hosts.conf", "alpha\n");
  sandbox.write("config/client_only", "");
  EXPECT_EQ(hostinfo_of("localhost"), known + " alpha east - -no_servers ");
}

TEST_F(Hosts, RemoteHostIsAskedOncePerConnection) {
  TestBroker &broker = start_broker();
  EXPECT_EQ(hostinfo_of("alpha"), "1007");
  broker.script(KESP_PROC_HOSTINFO, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(hostinfo_of("alpha"), "1063");
  // The third word says that the next text is present and the fourth gives it a length of
  // 0x7ffffff0, far more than the reply holds, so decoding fails.
  broker.script(KESP_PROC_HOSTINFO, ok_reply(1, "far", 1, 0x7ffffff0));
  EXPECT_EQ(hostinfo_of("alpha"), "1001");

  broker.stay_silent(KESP_PROC_HOSTINFO);
  clnt_hostinfo_t untouched{.hostname = text("mine")};
  const time_t start = time(nullptr);
  // The timeout counts tenths of a second: 40 gives the 4 seconds measured below. A failed call
  // leaves the caller's record as it was.
  EXPECT_EQ(kesp_hostinfo_timeout("alpha", 40, &untouched), TBS_ST_RPC_FAILED);
  EXPECT_EQ(time(nullptr) - start, 4);
  EXPECT_STREQ(untouched.hostname, "mine");

  broker.script(KESP_PROC_HOSTINFO, ok_reply(host_words()));
  // One reply is scripted and two queries succeed, so the second is answered from what the
  // connection already knows. The failures before it were not kept, since each query got a fresh
  // answer.
  for (int query = 0; query < 2; ++query) EXPECT_EQ(hostinfo_of("alpha"), "far - Plan - - - - ");
  EXPECT_EQ(hostinfo_of("nowhere"), "1002");
  EXPECT_EQ(messages(), "");
}

TEST_F(Hosts, ExistenceCheckRemembersTheLastHost) {
  EXPECT_EQ(kesp_exist_check("alpha"), TBS_ST_FAILED);
  start_broker().serve(KESP_PROC_HOSTINFO, ok_reply(host_words()));
  // A broker is running by now, yet the answer for "alpha" is still the remembered failure. Asking
  // about another host replaces it, which is why the last check of this test succeeds.
  EXPECT_EQ(kesp_exist_check("alpha"), TBS_ST_FAILED);

  const std::string long_name(300, 'h');
  set_host_addresses(long_name, {"127.0.0.2"});
  EXPECT_EQ(kesp_exist_check(long_name.c_str()), TBS_ST_OK);
  // The first 255 characters of the remembered name are a different host, which has no address.
  // Comparing a shortened copy of the name would wrongly give the remembered success.
  EXPECT_EQ(kesp_exist_check(long_name.substr(0, 255).c_str()), TBS_ST_FAILED);
  EXPECT_EQ(kesp_exist_check("alpha"), TBS_ST_OK);
}

TEST_F(Hosts, OptionWords) {
  const struct {
    const char *extra;
    kesp_status_t status;
    int32_t no_servers;
    const char *rest;
  } cases[] = {
      {nullptr, TBS_ST_OK, 0, nullptr},
      {"-no_servers", TBS_ST_OK, 1, nullptr},
      {" one  -no_servers two", TBS_ST_OK, 1, "one two"},
      {"\"open", TBS_ST_FAILED, 0, nullptr},
      {"one -odd", TBS_ST_FAILED, 0, nullptr},
  };
  for (const auto &expected : cases) {
    const clnt_hostinfo_t info{.extra = text(expected.extra)};
    // The old values 7 and "old" must be gone after the call, on the failing rows as well, where
    // the result is 0 and null.
    kesp_hostinfo_opts_t options{7, text("old")};
    EXPECT_EQ(kesp_hostinfo_parse_opts(&info, &options), expected.status);
    EXPECT_EQ(options.no_servers, expected.no_servers);
    EXPECT_STREQ(options.rest, expected.rest);
    kesp_hostinfo_free_opts(&options);
  }
  // Read once after the loop, so this is the output of all five rows together.
  EXPECT_EQ(messages(), "Error: Unable to process an option.\nNo handler for recognized hostinfo option \"-odd\"\n");
}

TEST_F(Hosts, OperatingSystemFamilies) {
  const struct {
    const char *host;
    Words reply;
    kesp_status_t status;
    int32_t hetero;
    const char *message;
  } cases[] = {
      {"127.0.0.2", ok_reply(host_words("Windows 9")), TBS_ST_OK, 1, ""},
      {"127.0.0.3", ok_reply(host_words("windows")), TBS_ST_OK, 0, ""},
      {"127.0.0.4", ok_reply(Words(10)), TBS_ST_FAILED, 7, "Error: No OS-Name info for server \"127.0.0.4\".\n"},
      {"127.0.0.5", refusal(1063), 1063, 7,
       "Error: Unable to get host information for host \"127.0.0.5\": access denied.\n"},
  };
  for (const auto &expected : cases) {
    start_broker(expected.host).serve(KESP_PROC_HOSTINFO, expected.reply);
    // Starting from 7 shows that a failed query leaves the caller's answer alone, while a
    // successful one writes 0 or 1. The name is matched with its capital letter: "Windows 9"
    // counts and "windows" does not.
    int32_t hetero = 7;
    EXPECT_EQ(kesp_is_hetero_server(expected.host, &hetero), expected.status);
    EXPECT_EQ(hetero, expected.hetero);
    EXPECT_EQ(messages(), expected.message);
  }
}

TEST_F(Hosts, ClientListInBothForms) {
  // The two protocol versions use different procedures and address layouts. Version 6 sends the
  // port, 9, ahead of an address of four words; version 5 sends three words, and its address is
  // read as an IPv4 address mapped into IPv6 with port 0. In both, 0x0a010203 is 10.1.2.3.
  const struct {
    const char *host;
    uint32_t version, get, lookup;
    Words address;
    const char *address_text;
    const char *failed;
  } forms[] = {
      {"127.0.0.2",
       6,
       KESP_PROC_CLNT_LIST_GET,
       KESP_PROC_CLNT_LIST_LOOKUP,
       {1, 9, 0x0a010203, 0, 0, 0},
       "10.1.2.3:9",
       "kesp_clnt_list_get call"},
      {"127.0.0.3",
       5,
       KESP_PROC_CLNT_LIST_GET_V70,
       KESP_PROC_CLNT_LIST_LOOKUP_V70,
       {0, 0, 0x0a010203},
       "[::ffff:10.1.2.3]:0",
       "kesp_clnt_list_get_v70 call"},
  };
  for (const auto &form : forms) {
    TestBroker &broker = start_broker(form.host);
    broker.speak_protocol(form.version);
    const Handle handle = acquire(form.host);
    // A client on the wire is its address, its host record and two times; the second, 22, is
    // checked below as registry_time.
    const Words client = words(form.address, host_words(), 11, 22);
    int32_t cursor = 3;
    int32_t value = 0;
    uint32_t count = 0;
    clnt_entry_t *entries = nullptr;

    // The reply claims 0x7fffffff clients and carries two. The call must fail and name the
    // procedure in its message.
    broker.script(form.get, ok_reply(4, 5, 0x7fffffff, client, client));
    EXPECT_EQ(kesp_clnt_list_get(handle.get(), 1, 2, &cursor, &value, &count, &entries), TBS_ST_RPC_FAILED);
    EXPECT_THAT(messages(), HasSubstr(form.failed));
    broker.script(form.get, ok_reply(4, 5, 2, client, client));
    ASSERT_EQ(kesp_clnt_list_get(handle.get(), 1, 2, &cursor, &value, &count, &entries), TBS_ST_OK);
    // The cursor sent is still 3, so the failed call before it did not move the caller's cursor.
    // The successful one then sets it to 4.
    EXPECT_EQ(broker.last(form.get).body(), words(1, 2, 3));
    EXPECT_EQ(words(cursor, value, count, entries[1].hostinfo.osname, entries[1].registry_time),
              words(4, 5, 2, "Plan", 22));
    EXPECT_EQ(address_text(entries[1].address), form.address_text);
    kesp_clnt_list_get_free(handle.get(), count, &entries);
    EXPECT_EQ(entries, nullptr);

    clnt_entry_t entry{};
    EXPECT_EQ(kesp_clnt_list_lookup(handle.get(), "far", &entry), TBS_ST_MISMATCH);
    // This reply lacks the two closing times, so it cannot be decoded. Unlike the list call above,
    // a failed lookup prints nothing, as the empty messages at the end of the loop show.
    broker.script(form.lookup, ok_reply(form.address, host_words()));
    EXPECT_EQ(kesp_clnt_list_lookup(handle.get(), "far", &entry), TBS_ST_RPC_FAILED);
    broker.script(form.lookup, ok_reply(client));
    ASSERT_EQ(kesp_clnt_list_lookup(handle.get(), "far", &entry), TBS_ST_OK);
    EXPECT_STREQ(entry.hostinfo.hostname, "far");
    kesp_clnt_list_lookup_free(handle.get(), &entry);
    EXPECT_EQ(messages(), "");
  }
}

TEST_F(Hosts, ProcessRegistersOnceWithAtMostTwoBrokers) {
  // Counted down before each comparison: the first broker finds 2 and the second 1, so both expect
  // one registration; the third finds 0 and expects none.
  size_t expected_registrations = 3;
  for (const char *host : {"::1", "127.0.0.2", "127.0.0.3"}) {
    TestBroker &broker = start_broker(host);
    for (int attempt = 0; attempt < 2; ++attempt) {
      kesp_clnt_list_register(acquire(host).get());
      // 30000 seconds is longer than the 21600 for which a marker stays fresh. What stops the
      // second attempt is therefore the process's own memory of having registered, not the marker.
      advance_clock(30000);
    }
    EXPECT_EQ(broker.count(KESP_PROC_CLNT_LIST_REGISTER), --expected_registrations > 0 ? 1U : 0U) << host;
  }
  EXPECT_THAT(messages(), StartsWith("Error: kesp_clnt_list_register call failed"));
  // The colons of "::1" become underscores in the marker's name. The marker exists although the
  // registration call itself failed.
  EXPECT_TRUE(fs::exists(sandbox.path("private/marker.ClientList.__1")));
}

TEST_F(Hosts, FreshMarkerKeepsOtherProcessesFromRegistering) {
  TestBroker &broker = start_broker();
  broker.serve(KESP_PROC_CLNT_LIST_REGISTER, ok_reply());
  const auto registrations_after_another_process = [&] {
    // Each attempt needs a new process, because one process registers with a broker just once
    // whatever the marker says.
    EXPECT_TRUE(in_child_process([] {
      kesp_clnt_list_register(acquire().get());
      return true;
    }));
    return broker.count(KESP_PROC_CLNT_LIST_REGISTER);
  };

  const std::string victim = sandbox.write("victim", "precious");
  const auto victim_time = fs::last_write_time(victim);
  // A symbolic link stands where the marker belongs. Registration must go ahead and leave both the
  // content and the time of the file behind the link unchanged.
  fs::create_symlink(victim, sandbox.path("private/marker.ClientList.127.0.0.2"));
  EXPECT_EQ(registrations_after_another_process(), 1U);
  EXPECT_STREQ(Decoded(xdr_kesp_clnt_list_register_req_t, broker.requests().back().arguments)->hostinfo.hostname,
               "testhost");
  EXPECT_EQ(sandbox.read("victim"), "precious");
  EXPECT_EQ(fs::last_write_time(victim), victim_time);

  // At an age of exactly 21600 seconds, six hours, the marker still holds back a registration; one
  // second more and it is stale. Removing the directory takes the marker away and has the same
  // effect as age.
  advance_clock(21600);
  EXPECT_EQ(registrations_after_another_process(), 1U);
  advance_clock(1);
  EXPECT_EQ(registrations_after_another_process(), 2U);
  fs::remove_all(sandbox.path("private"));
  EXPECT_EQ(registrations_after_another_process(), 3U);
}

TEST_F(Hosts, RemoteBuildAnswerArrivesWhateverItsStatus) {
  TestBroker &broker = start_broker();
  int32_t numbers[3] = {};
  time_t when = 0;
  char texts[3][KESP_REMOTE_BUILD_TEXT_SIZE] = {};
  const auto inquire = [&] {
    return kesp_remote_build_request_hi(acquire().get(), "far", 7, 8, &numbers[0], &numbers[1], &when, &numbers[2],
                                        texts[0], texts[1], texts[2]);
  };
  // The reply carries a refusal and a full answer together. The status is returned and the outputs
  // are filled all the same, with the text of 5000 characters cut to 1023 so that its closing NUL
  // fits.
  broker.script(KESP_PROC_REMOTE_BUILD_HI, words(refusal(1063), 1, 2, 3, 4, "a", std::string(5000, 'b'), "c"));
  EXPECT_EQ(inquire(), 1063U);
  EXPECT_EQ(broker.last(KESP_PROC_REMOTE_BUILD_HI).body(), words("far", 7, 8));
  EXPECT_EQ(words(numbers[0], numbers[1], when, numbers[2], texts[0], texts[1], texts[2]),
            words(1, 2, 3, 4, "a", std::string(1023, 'b'), "c"));

  broker.script(KESP_PROC_REMOTE_BUILD_HI, ok_reply(1, 2, 3, 4, "a", 0x7fffffff));
  EXPECT_EQ(inquire(), TBS_ST_RPC_FAILED);
  EXPECT_EQ(messages(), "Error: far: kesp_remote_build_hi call failed: RPC: Can't decode result\n");
}

TEST_F(Hosts, ClientListFile) {
  // The first entry fills all fields, and its mapped address is written as plain 10.1.2.3. The
  // second has separators and line breaks inside its values, which become underscores so that they
  // cannot begin a field or a line of their own; the inner semicolon of extra is kept. The third
  // is empty and still gets a line, after a message that its address cannot be turned into text.
  // Times of zero are left out, and 86461 is one day and 61 seconds.
  const clnt_entry_t entries[] = {
      {make_address("::ffff:10.1.2.3", 5),
       {text("h"), text("p"), text("v"), text("o"), text("ov"), text("m"), text("rh"), text("r"), text("aux"),
        text("-no_servers")},
       86400,
       86461},
      {make_address("fe80::1", 0), {.hostname = text("x;-region=forged\n-address=1"), .extra = text("a;b\r\n-c=d;")}},
      {},
  };
  const std::string path = sandbox.path("clients");
  trace(4, "clnt_list");
  EXPECT_EQ(clnt_list_write_file(path.c_str(), 3, entries), TBS_ST_OK);
  EXPECT_EQ(messages(),
            "Entering function \"clnt_list_write_file\"\n"
            "Error: Operation \"sysutl_host_numeric\" failed: Unable to resolve numeric hostname and port.\n"
            "Wrote 3 lines to file " +
                path + "\n");

  trace(0);
  // A count of 0 is refused before the file is touched: the text read next is still that of the
  // first write. Its three entries follow a heading line, which the count of lines written leaves
  // out.
  EXPECT_EQ(clnt_list_write_file(path.c_str(), 0, entries), TBS_ST_INVALID);
  EXPECT_EQ(
      sandbox.read("clients"),
      "-dbversion=1.0;\n"
      "-address=10.1.2.3;-hostname=h;-product=p;-version=v;-osname=o;-osversion=ov;-machine=m;-registry_host=rh;"
      "-region=r;-aux_text=aux;-aux_time=1970-01-02T00:00:00+00:00;-registry=1970-01-02T00:01:01+00:00;-no_servers\n"
      "-address=fe80::1;-hostname=x_-region=forged_-address=1;a;b__-c=d_\n"
      "-address=;\n");

  EXPECT_EQ(clnt_list_write_file((path + "s/x").c_str(), 1, entries), TBS_ST_NO_FILE);
  EXPECT_THAT(messages(), StartsWith("Error: Unable to open"));
  const std::vector<clnt_entry_t> many(100, entries[0]);
  // Every write to /dev/full fails with ENOSPC. One entry can sit in the stream's buffer until it
  // is flushed, while a hundred overflow it earlier; both must end in the same status and message.
  for (const uint32_t count : {1U, 100U}) {
    EXPECT_EQ(clnt_list_write_file("/dev/full", count, many.data()), tbs_errno2status(ENOSPC));
    EXPECT_EQ(messages(), "Error: Unable to force write client list file \"/dev/full\": No space left on device.\n");
  }
}

}  // namespace
}  // namespace dorvik::test
