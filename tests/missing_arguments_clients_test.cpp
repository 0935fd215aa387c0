// Every exported operation of the broker and registry clients, given null for a pointer that it cannot do without:
// a clear answer, no message and no request on the wire.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kesp_clnt.h"
#include "llist.h"
#include "platform/common/scope.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_prop_local.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tbs_version_id.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/words.h"
#include "tls_impl.h"
#include "vnthread.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

// One call with one of its pointers null. `run` gives the status, a predicate's answer, whether a pointer came back
// (1) or 0 for an operation without a result.
struct Case {
  // Printed when a check fails. Where an operation has several rows, the words after its name tell
  // which argument is missing.
  const char *call;
  // The call is wrapped so that it happens inside expect_refusals, after the requests received so
  // far have been counted. A long is wide enough for a status as well as for the 0 or 1 of the
  // other kinds of answer.
  std::function<long()> run;
  // Rows that do not name an answer expect this one, so a row with a different answer stands out
  // by its third member.
  long answer = TBS_ST_INVALID;
};

// Runs an operation that answers nothing.
long done(const std::function<void()> &call) {
  // The fixed 0 means that a row built on this must state 0 as its answer; the default would never
  // match. Such a row really tests that the call returns at all, prints nothing and sends nothing.
  call();
  return 0;
}

// Runs `body` while another thread holds kesp_call_lock. False when `body` came to wait for the lock, which the other
// thread then lets go of, so that `body` can end.
bool runs_beside_a_call(const std::function<void()> &body) {
  // This mutex guards the two flags below and is separate from kesp_call_lock, the one that is
  // being tested. The flags are the two ways for the holding thread to be let go: the body came to
  // wait, or the body ended.
  std::mutex lock;
  std::condition_variable changed;
  bool waited = false;
  bool finished = false;
  // The flag changes under the mutex. Otherwise the change could fall between the holder's look at
  // the flags and its going to sleep, and the notification would be lost.
  const auto note = [&](bool &event) {
    {
      const std::lock_guard guard(lock);
      event = true;
    }
    changed.notify_all();
  };
  // The body must not start until the other thread really has the lock. Without this signal the
  // body could slip through first and look as if it never needed the lock.
  std::promise<void> held;
  std::thread call([&] {
    vnthread_mutex_lock(&kesp_call_lock);
    held.set_value();
    std::unique_lock guard(lock);
    // Waiting for the end of the body alone would hang: a body that wants kesp_call_lock waits for
    // this thread, and this thread would wait for the body. Either flag ends the wait, and a flag
    // set before the wait begins is seen at once.
    changed.wait(guard, [&] { return waited || finished; });
    guard.unlock();
    vnthread_mutex_unlock(&kesp_call_lock);
  });
  held.get_future().wait();
  // The watch is set after the lock is taken and before the body runs, so a wait that the body
  // causes is noted while the lock is still held elsewhere.
  watch_waits_for(&kesp_call_lock, [&] { note(waited); });
  body();
  // The watch refers to variables of this function and has to be taken off before they go out of
  // scope.
  watch_waits_for(nullptr);
  // Releases the holder when the body never waited. If it did wait, the holder has been woken
  // already and this changes nothing. Without it, join would never return after a body that needs
  // no lock.
  note(finished);
  call.join();
  // After the join no other thread uses the flag, so it can be read without the mutex.
  return !waited;
}

// Runs tables of calls that each leave something out, and holds valid values for the remaining
// arguments, so that a refusal can be traced to the one that is missing. The broker comes from the
// base class and serves as the witness that nothing was sent.
class MissingClientArguments : public RegistryTest {
 protected:
  void expect_refusals(const std::vector<Case> &cases) {
    for (const Case &row : cases) {
      // Counted anew for each row, so a request that one row sends is reported under that row's
      // name and does not spoil the rows after it.
      const size_t received = broker.requests().size();
      // The call has to come first: the two checks below look at what it printed and sent.
      EXPECT_EQ(row.run(), row.answer) << row.call;
      EXPECT_EQ(messages(), "") << row.call;
      EXPECT_EQ(broker.requests().size(), received) << row.call;
    }
  }

  // Arguments that would do, beside the one left out.
  const kesp_rpc_trait_t trait{390999, 1, 0};
  const tbs_uuid_t uuid = uuid_of(7);
  // Descriptor -1 is never an open one, so a call that gets past its null check by mistake cannot
  // touch a socket of the test.
  kesp_sock_desc_t socket{.fd = -1, .addr = {}, .protocol = KESP_PROTO_UDP};
  char text_buffer[KESP_LOCAL_PATH_SIZE] = "";
  uint32_t number = 0;
  int32_t signed_number = 0;
  size_t size = 0;
  int flag = 0;
};

TEST_F(MissingClientArguments, BrokerClient) {
  // Acquiring the handle contacts the broker. It is done before the table runs, so that this
  // traffic is not counted against a row.
  const Handle handle = acquire();
  kesp_handle_t *h = handle.get();
  // The outputs start out zeroed or null and are compared again after the table, to show that
  // refused calls did not write to them.
  kesp_server_addr_t addresses{};
  kesp_server_conn_t connection{};
  kesp_server_port_list_t ports{};
  kesp_server_port_t port{};
  kesp_server_list_elem_t element{};
  llist_d_t servers{};
  // The rows for kesp_get_server_entry need a real area, or the call could be turned down for the
  // area when the handle or the element is the argument in question.
  const std::unique_ptr<stg_area_t, ReleaseWith<stg_area_delete>> area(stg_area_create());
  clnt_hostinfo_t info{};
  kesp_hostinfo_opts_t options{};
  clnt_entry_t entry{};
  clnt_entry_t *entries = nullptr;
  const kesp_sched_params_t params{};
  // Argument vectors are made of writable char arrays, as a real main would receive them; argv
  // ends with a null pointer that argc does not count.
  char program[] = "server";
  char broker_switch[] = "-S5";
  char *argv[] = {program, broker_switch, nullptr};
  int argc = 2;
  kesp_sock_desc_t inherited[KESP_MAX_INHERITED_SOCKETS];
  // A shipping range, so that the range's outputs are there to be declined.
  setenv("NORVANE_MIN_PORT", "40000", 1);
  // With both ends of the range set, kesp_bindport_has_port_range answers 1 even though its three
  // outputs are null. There a null means that the caller does not want the value, not that an
  // argument was forgotten.
  setenv("NORVANE_MAX_PORT", "40010", 1);

  // Most rows expect TBS_ST_INVALID. The others follow from the kind of operation: 0 for one that
  // returns nothing or for a pointer that came back null. Two stand apart: kesp_get_port accepts a
  // null output and succeeds, and kesp_list_matching_servers answers TBS_ST_FAILED when the list
  // is missing. Rows run in the order written, which matters for the last one.
  expect_refusals({
      {"kesp_get_handle", [&] { return kesp_get_handle("alpha", nullptr); }},
      {"kesp_get_handle_proto", [&] { return kesp_get_handle_proto("alpha", KESP_PROTO_UDP, nullptr); }},
      {"kesp_get_handle_prim", [&] { return kesp_get_handle_prim("alpha", KESP_CRED_ANONYMOUS, nullptr); }},
      {"kesp_get_handle_prim_proto",
       [&] { return kesp_get_handle_prim_proto("alpha", KESP_PROTO_UDP, KESP_CRED_ANONYMOUS, 0, nullptr); }},
      {"kesp_get_generic_service_handle",
       [&] { return kesp_get_generic_service_handle("alpha", KESP_PROTO_UDP, KESP_PROG_ADMIN, nullptr); }},
      {"kesp_free_handle", [&] { return done([] { kesp_free_handle(nullptr); }); }, 0},
      {"kesp_get_rpc_clnt", [&] { return long{kesp_get_rpc_clnt(nullptr) != nullptr}; }, 0},
      {"kesp_get_addr handle", [&] { return done([&] { kesp_get_addr(nullptr, &addresses); }); }, 0},
      {"kesp_get_addr addresses", [&] { return done([&] { kesp_get_addr(h, nullptr); }); }, 0},
      {"kesp_get_server_protocol_version", [&] { return long{kesp_get_server_protocol_version(nullptr)}; }, 0},
      {"kesp_get_port", [&] { return kesp_get_port("alpha", nullptr); }, TBS_ST_OK},
      {"kesp_bindport_has_port_range",
       [&] { return kesp_bindport_has_port_range(KESP_PROG_SHIPPING, nullptr, nullptr, nullptr); }, 1},
      {"kesp_bindport", [&] { return kesp_bindport(-1, nullptr, 0, KESP_PROG_SHIPPING, 1, 1); }},
      {"kesp_alloc_sockets sockets", [&] { return kesp_alloc_sockets(SOCK_DGRAM, 0, 0, nullptr, &number); }},
      {"kesp_alloc_sockets count", [&] { return kesp_alloc_sockets(SOCK_DGRAM, 0, 0, &socket, nullptr); }},
      {"kesp_port_list_from_socket_vec sockets", [&] { return kesp_port_list_from_socket_vec(nullptr, 1, &ports); }},
      {"kesp_port_list_from_socket_vec list", [&] { return kesp_port_list_from_socket_vec(&socket, 1, nullptr); }},
      {"kesp_server_port_from_desc socket", [&] { return kesp_server_port_from_desc(nullptr, &port); }},
      {"kesp_server_port_from_desc port", [&] { return kesp_server_port_from_desc(&socket, nullptr); }},
      {"kesp_print_socket_info", [&] { return done([] { kesp_print_socket_info(nullptr); }); }, 0},
      {"kesp_get_rt_param", [&] { return kesp_get_rt_param(KESP_RT_IDLE_SLOPE, nullptr); }},
      {"kesp_find_server handle", [&] { return kesp_find_server(nullptr, &trait, &uuid, "/p", &addresses); }},
      {"kesp_find_server trait", [&] { return kesp_find_server(h, nullptr, &uuid, "/p", &addresses); }},
      {"kesp_find_server uuid", [&] { return kesp_find_server(h, &trait, nullptr, "/p", &addresses); }},
      {"kesp_find_server addresses", [&] { return kesp_find_server(h, &trait, &uuid, "/p", nullptr); }},
      {"kesp_connect_to_server trait",
       [&] { return kesp_connect_to_server("alpha", nullptr, &connection, &uuid, "/p", "s"); }},
      {"kesp_connect_to_server connection",
       [&] { return kesp_connect_to_server("alpha", &trait, nullptr, &uuid, "/p", "s"); }},
      {"kesp_connect_to_server uuid",
       [&] { return kesp_connect_to_server("alpha", &trait, &connection, nullptr, "/p", "s"); }},
      {"kesp_connect_to_server server_name",
       [&] { return kesp_connect_to_server("alpha", &trait, &connection, &uuid, "/p", nullptr); }},
      {"kesp_list_servers handle",
       [&] { return kesp_list_servers(nullptr, 0, 8, text_buffer, &number, &size, &flag); }},
      {"kesp_list_servers buffer", [&] { return kesp_list_servers(h, 0, 8, nullptr, &number, &size, &flag); }},
      {"kesp_list_servers next_cursor", [&] { return kesp_list_servers(h, 0, 8, text_buffer, nullptr, &size, &flag); }},
      {"kesp_list_servers stored", [&] { return kesp_list_servers(h, 0, 8, text_buffer, &number, nullptr, &flag); }},
      {"kesp_list_servers eof", [&] { return kesp_list_servers(h, 0, 8, text_buffer, &number, &size, nullptr); }},
      {"kesp_list_matching_servers handle",
       [&] { return kesp_list_matching_servers(nullptr, -1, -1, -1, -1, nullptr, -1, nullptr, &servers); }},
      {"kesp_list_matching_servers list",
       [&] { return kesp_list_matching_servers(h, -1, -1, -1, -1, nullptr, -1, nullptr, nullptr); }, TBS_ST_FAILED},
      {"kesp_destroy_server_entry_list", [&] { return done([] { kesp_destroy_server_entry_list(nullptr); }); }, 0},
      {"kesp_get_server_entry handle",
       [&] { return long{kesp_get_server_entry(nullptr, &element, area.get()) != nullptr}; }, 0},
      {"kesp_get_server_entry element", [&] { return long{kesp_get_server_entry(h, nullptr, area.get()) != nullptr}; },
       0},
      {"kesp_get_server_entry area", [&] { return long{kesp_get_server_entry(h, &element, nullptr) != nullptr}; }, 0},
      {"kesp_setup_server_log_file", [&] { return done([] { kesp_setup_server_log_file(nullptr); }); }, 0},
      {"kesp_server_get_sockets argc", [&] { return kesp_server_get_sockets(nullptr, argv, inherited, &number); }},
      {"kesp_server_get_sockets argv", [&] { return kesp_server_get_sockets(&argc, nullptr, inherited, &number); }},
      {"kesp_server_get_sockets sockets", [&] { return kesp_server_get_sockets(&argc, argv, nullptr, &number); }},
      {"kesp_server_get_sockets count", [&] { return kesp_server_get_sockets(&argc, argv, inherited, nullptr); }},
      {"kesp_register_server trait", [&] { return kesp_register_server(h, nullptr, &uuid, "/p", &socket, 1); }},
      {"kesp_register_server uuid", [&] { return kesp_register_server(h, &trait, nullptr, "/p", &socket, 1); }},
      {"kesp_register_server sockets", [&] { return kesp_register_server(h, &trait, &uuid, "/p", nullptr, 1); }},
      {"kesp_server_busy", [&] { return kesp_server_busy(h, nullptr); }},
      {"kesp_server_alternate_uuid", [&] { return kesp_server_alternate_uuid(h, nullptr); }},
      {"kespsvr_get_server_socket",
       [&] { return done([] { kespsvr_get_server_socket(nullptr, nullptr, nullptr, nullptr); }); }, 0},
      {"kesp_hostinfo_timeout", [&] { return kesp_hostinfo_timeout("alpha", 4, nullptr); }},
      {"kesp_hostinfo", [&] { return kesp_hostinfo("alpha", nullptr); }},
      {"kesp_hostinfo_free", [&] { return done([] { kesp_hostinfo_free(nullptr); }); }, 0},
      {"kesp_hostinfo_parse_opts info", [&] { return kesp_hostinfo_parse_opts(nullptr, &options); }},
      {"kesp_hostinfo_parse_opts options", [&] { return kesp_hostinfo_parse_opts(&info, nullptr); }},
      {"kesp_hostinfo_free_opts", [&] { return done([] { kesp_hostinfo_free_opts(nullptr); }); }, 0},
      {"kesp_remote_build_request_hi handle",
       [&] {
         // The seven places for results are null in this row and in the next; what differs between
         // the two is whether the handle or the name is missing.
         return kesp_remote_build_request_hi(nullptr, "b", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
       }},
      {"kesp_remote_build_request_hi name",
       [&] {
         return kesp_remote_build_request_hi(h, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
       }},
      {"kesp_clnt_list_get handle",
       [&] { return kesp_clnt_list_get(nullptr, 0, 0, &signed_number, nullptr, &number, &entries); }},
      {"kesp_clnt_list_get cursor", [&] { return kesp_clnt_list_get(h, 0, 0, nullptr, nullptr, &number, &entries); }},
      {"kesp_clnt_list_get count",
       [&] { return kesp_clnt_list_get(h, 0, 0, &signed_number, nullptr, nullptr, &entries); }},
      {"kesp_clnt_list_get entries",
       [&] { return kesp_clnt_list_get(h, 0, 0, &signed_number, nullptr, &number, nullptr); }},
      {"kesp_clnt_list_get_free", [&] { return done([&] { kesp_clnt_list_get_free(h, 0, nullptr); }); }, 0},
      {"kesp_clnt_list_lookup handle", [&] { return kesp_clnt_list_lookup(nullptr, "far", &entry); }},
      {"kesp_clnt_list_lookup hostname", [&] { return kesp_clnt_list_lookup(h, nullptr, &entry); }},
      {"kesp_clnt_list_lookup entry", [&] { return kesp_clnt_list_lookup(h, "far", nullptr); }},
      {"kesp_clnt_list_lookup_free", [&] { return done([&] { kesp_clnt_list_lookup_free(h, nullptr); }); }, 0},
      {"kesp_clnt_list_register", [&] { return done([] { kesp_clnt_list_register(nullptr); }); }, 0},
      {"kesp_sched_info uuid", [&] { return kesp_sched_info(h, nullptr, &params); }},
      {"kesp_sched_info params", [&] { return kesp_sched_info(h, &uuid, nullptr); }},
      {"kesp_get_local_path path", [&] { return kesp_get_local_path("alpha", nullptr, 0, text_buffer); }},
      {"kesp_get_local_path local_path", [&] { return kesp_get_local_path("alpha", "/p", 0, nullptr); }},
      {"kesp_tzinfo", [&] { return kesp_tzinfo(2030, "alpha", nullptr); }},
      {"kesp_toggle_server_restart", [&] { return kesp_toggle_server_restart(1, nullptr); }},
      // Last, because it names the process in every later message.
      {"kesp_common_server_init", [&] { return done([] { kesp_common_server_init(0, nullptr, nullptr); }); }, 0},
  });
  // Four checks in one comparison: no address was stored, no host name was set, no client entries
  // were allocated and no server was put on the list.
  EXPECT_EQ(words(addresses.addr_count, info.hostname == nullptr, entries == nullptr, servers.head == nullptr),
            words(0, 1, 1, 1));
  // The null handle took none of the two registration slots.
  kesp_clnt_list_register(h);
  // The count covers the whole test, so a value of 1 says two things: none of the rows above
  // registered the client, and the call with a real handle still could.
  EXPECT_EQ(broker.count(KESP_PROC_CLNT_LIST_REGISTER), 1U);
}

// A null argument of a started server stands where its vector would end.
TEST_F(MissingClientArguments, NullArgumentsOfAStartedServer) {
  char program[] = "server";
  // With an argc of 2 the second argument is announced but its place holds null, and reading has
  // to stop there. The extra null keeps the array long enough for that count.
  char *ended[] = {program, nullptr, nullptr};
  kesp_sock_desc_t inherited[KESP_MAX_INHERITED_SOCKETS];
  // The count 2 promises more than the vector holds, and -1 is no count at all. Both have to be
  // treated as the absence of a switch.
  for (const int given : {2, -1}) {
    int argc = given;
    // Starting from 5 shows that the call itself writes the 0 found below.
    uint32_t count = 5;
    // The answer is TBS_ST_NOT_FOUND and not TBS_ST_INVALID: the pointers are all there, and a
    // server started without inherited sockets is an ordinary case. The caller's argc keeps its
    // value, even when that is -1.
    EXPECT_EQ(kesp_server_get_sockets(&argc, ended, inherited, &count), TBS_ST_NOT_FOUND) << given;
    EXPECT_EQ(words(argc, count), words(given, 0)) << given;
  }

  // A vector without a program name. The prefix then consists of the process number in brackets,
  // with nothing in front of it.
  char *unnamed[] = {nullptr};
  // The old text "x" would show up in the comparison if the call left the prefix alone.
  char prefix[KESP_MSG_PREFIX_SIZE] = "x";
  kesp_common_server_init(0, unnamed, prefix);
  EXPECT_EQ(std::string(prefix), "(" + std::to_string(getpid()) + ")");
  EXPECT_EQ(messages(), "");
}

TEST_F(MissingClientArguments, RegistryProcedures) {
  const Handle handle = acquire();
  kesp_handle_t *h = handle.get();
  // Read after the handle is ready and compared again after all the refusals, as the measure of
  // whether a refused call prepared a request.
  const uint32_t next_seq = h->cached->seq;
  rgy_id_t id{};
  rgy_svr_cursor_h_t cursor = 0;
  rgy_svr_entry_t elist[1] = {};
  int32_t count = 0;
  const uint32_t svr_handle = 0;
  rgy_db_info_t dbs[RGY_MAX_DB_INFOS];
  // Starts as null and must still be null after the rows for kesp_rgy_get_backup.
  char *backup = nullptr;
  const char *patterns[] = {"a*"};
  // The null lies between two good patterns, so a check of the first or the last one would miss
  // it. The rows that use it pass a count of 3.
  const char *gap[] = {"a*", nullptr, "b*"};
  constexpr rgy_db_num_t kDb = RGY_DB_VIEW_TAG;

  // The handle and the four places of every fetch, each left out in turn, and a negative room.
  using Fetch =
      std::function<long(kesp_handle_t *, rgy_id_t *, rgy_svr_cursor_h_t *, int32_t, rgy_svr_entry_t *, int32_t *)>;
  std::vector<Case> cases;
  // Turns one fetch operation into six rows: five with one pointer missing and one with a room of
  // -1. The five operations take their arguments in different orders, so each is wrapped in a
  // function of a common shape first.
  const auto fetch_rows = [&](const char *call, const Fetch &fetch) {
    // The rows run long after this helper has returned. The wrapped fetch is therefore copied into
    // each row, while the outputs are captured by reference, because they belong to the test and
    // are examined at its end.
    cases.push_back(
        {call, [=, &id, &cursor, &elist, &count] { return fetch(nullptr, &id, &cursor, 1, elist, &count); }});
    cases.push_back({call, [=, &cursor, &elist, &count] { return fetch(h, nullptr, &cursor, 1, elist, &count); }});
    cases.push_back({call, [=, &id, &elist, &count] { return fetch(h, &id, nullptr, 1, elist, &count); }});
    cases.push_back({call, [=, &id, &cursor, &count] { return fetch(h, &id, &cursor, 1, nullptr, &count); }});
    cases.push_back({call, [=, &id, &cursor, &elist] { return fetch(h, &id, &cursor, 1, elist, nullptr); }});
    // Here all pointers are good and the room is negative, which has to be refused as firmly as a
    // missing pointer.
    cases.push_back({call, [=, &id, &cursor, &elist, &count] { return fetch(h, &id, &cursor, -1, elist, &count); }});
  };
  // The database number needs no capture, because it is a constant expression passed by value. The
  // null after RGY_WORD is the same in the successful fetch at the end of the test, so it is not
  // what the rows are refused for.
  fetch_rows("kesp_rgy_get_entry", [](kesp_handle_t *through, rgy_id_t *at, rgy_svr_cursor_h_t *position, int32_t room,
                                      rgy_svr_entry_t *records, int32_t *found) {
    return kesp_rgy_get_entry(through, kDb, RGY_WORD, nullptr, at, position, room, records, found);
  });
  fetch_rows("kesp_rgy_findbystring_entry", [](kesp_handle_t *through, rgy_id_t *at, rgy_svr_cursor_h_t *position,
                                               int32_t room, rgy_svr_entry_t *records, int32_t *found) {
    return kesp_rgy_findbystring_entry(through, kDb, RGY_WORD, nullptr, "-tag", "a", at, position, room, records,
                                       found);
  });
  // The uuid is a member of the fixture, which is why this wrapper captures this.
  fetch_rows("kesp_rgy_findbyuuid_entry", [this](kesp_handle_t *through, rgy_id_t *at, rgy_svr_cursor_h_t *position,
                                                 int32_t room, rgy_svr_entry_t *records, int32_t *found) {
    return kesp_rgy_findbyuuid_entry(through, kDb, RGY_WORD, nullptr, "-id", &uuid, at, position, room, records, found);
  });
  fetch_rows("kesp_rgy_findbyattr_entry", [](kesp_handle_t *through, rgy_id_t *at, rgy_svr_cursor_h_t *position,
                                             int32_t room, rgy_svr_entry_t *records, int32_t *found) {
    return kesp_rgy_findbyattr_entry(through, kDb, RGY_WORD, nullptr, "-attributes", "a", "", at, position, room,
                                     records, found);
  });
  // The patterns are captured by reference, which is sound because the array lives until the end
  // of the test, after the rows have run.
  fetch_rows("kesp_rgy_get_pattern_entry", [&patterns](kesp_handle_t *through, rgy_id_t *at,
                                                       rgy_svr_cursor_h_t *position, int32_t room,
                                                       rgy_svr_entry_t *records, int32_t *found) {
    return kesp_rgy_get_pattern_entry(through, kDb, RGY_WORD, nullptr, at, position, patterns, 1, room, records, found);
  });

  // Arguments that belong to one operation and so do not fit the common shape: the item, the
  // value, the patterns, the password and the like. A negative number of patterns is refused with
  // an array and also without one, so a null array does not excuse a bad count.
  const std::vector<Case> own_arguments = {
      {"kesp_rgy_findbystring_entry item",
       [&] { return kesp_rgy_findbystring_entry(h, kDb, RGY_WORD, "", nullptr, "a", &id, &cursor, 1, elist, &count); }},
      {"kesp_rgy_findbystring_entry value",
       [&] {
         // The item is given and the value is missing; the row above it does the reverse.
         return kesp_rgy_findbystring_entry(h, kDb, RGY_WORD, "", "-tag", nullptr, &id, &cursor, 1, elist, &count);
       }},
      {"kesp_rgy_findbyuuid_entry item",
       [&] { return kesp_rgy_findbyuuid_entry(h, kDb, RGY_WORD, "", nullptr, &uuid, &id, &cursor, 1, elist, &count); }},
      {"kesp_rgy_findbyuuid_entry uuid",
       [&] { return kesp_rgy_findbyuuid_entry(h, kDb, RGY_WORD, "", "-id", nullptr, &id, &cursor, 1, elist, &count); }},
      {"kesp_rgy_findbyattr_entry item",
       [&] {
         // The three rows for this operation leave out the item, the first value and the second
         // value in turn. An empty second value is accepted as present, as the wrapper further up
         // uses it, whereas null is not.
         return kesp_rgy_findbyattr_entry(h, kDb, RGY_WORD, "", nullptr, "a", "", &id, &cursor, 1, elist, &count);
       }},
      {"kesp_rgy_findbyattr_entry value",
       [&] {
         return kesp_rgy_findbyattr_entry(h, kDb, RGY_WORD, "", "-a", nullptr, "", &id, &cursor, 1, elist, &count);
       }},
      {"kesp_rgy_findbyattr_entry value2",
       [&] {
         return kesp_rgy_findbyattr_entry(h, kDb, RGY_WORD, "", "-a", "a", nullptr, &id, &cursor, 1, elist, &count);
       }},
      {"kesp_rgy_get_pattern_entry patterns",
       [&] { return kesp_rgy_get_pattern_entry(h, kDb, RGY_WORD, "", &id, &cursor, nullptr, 1, 1, elist, &count); }},
      {"kesp_rgy_get_pattern_entry a pattern",
       [&] { return kesp_rgy_get_pattern_entry(h, kDb, RGY_WORD, "", &id, &cursor, gap, 3, 1, elist, &count); }},
      {"kesp_rgy_get_pattern_entry npatterns",
       [&] { return kesp_rgy_get_pattern_entry(h, kDb, RGY_WORD, "", &id, &cursor, patterns, -1, 1, elist, &count); }},
      {"kesp_rgy_get_pattern_entry npatterns, without patterns",
       [&] { return kesp_rgy_get_pattern_entry(h, kDb, RGY_WORD, "", &id, &cursor, nullptr, -1, 1, elist, &count); }},
      {"kesp_rgy_get_id handle", [&] { return kesp_rgy_get_id(nullptr, kDb, RGY_WORD, &id); }},
      {"kesp_rgy_get_id id", [&] { return kesp_rgy_get_id(h, kDb, RGY_WORD, nullptr); }},
      {"kesp_rgy_add_entry handle", [&] { return kesp_rgy_add_entry(nullptr, kDb, RGY_WORD, &id, "-tag=a;"); }},
      {"kesp_rgy_add_entry id", [&] { return kesp_rgy_add_entry(h, kDb, RGY_WORD, nullptr, "-tag=a;"); }},
      {"kesp_rgy_add_entry text", [&] { return kesp_rgy_add_entry(h, kDb, RGY_WORD, &id, nullptr); }},
      {"kesp_rgy_remove_entry handle", [&] { return kesp_rgy_remove_entry(nullptr, kDb, RGY_WORD, &id, &svr_handle); }},
      {"kesp_rgy_remove_entry id", [&] { return kesp_rgy_remove_entry(h, kDb, RGY_WORD, nullptr, &svr_handle); }},
      {"kesp_rgy_remove_entry svr_handle", [&] { return kesp_rgy_remove_entry(h, kDb, RGY_WORD, &id, nullptr); }},
      {"kesp_rgy_chk_access handle", [&] { return kesp_rgy_chk_access(nullptr, kDb, RGY_WORD, 0, "pw"); }},
      {"kesp_rgy_chk_access password", [&] { return kesp_rgy_chk_access(h, kDb, RGY_WORD, 0, nullptr); }},
      {"kesp_rgy_get_dtm handle", [&] { return kesp_rgy_get_dtm(nullptr, kDb, RGY_WORD, &id, &id.first, &id.second); }},
      {"kesp_rgy_get_dtm id", [&] { return kesp_rgy_get_dtm(h, kDb, RGY_WORD, nullptr, &id.first, &id.second); }},
      {"kesp_rgy_get_dtm third", [&] { return kesp_rgy_get_dtm(h, kDb, RGY_WORD, &id, nullptr, &id.second); }},
      {"kesp_rgy_get_dtm fourth", [&] { return kesp_rgy_get_dtm(h, kDb, RGY_WORD, &id, &id.first, nullptr); }},
      {"kesp_rgy_get_db_list handle", [&] { return kesp_rgy_get_db_list(nullptr, RGY_WORD, 0, dbs, &count); }},
      {"kesp_rgy_get_db_list dbs", [&] { return kesp_rgy_get_db_list(h, RGY_WORD, 0, nullptr, &count); }},
      {"kesp_rgy_get_db_list count", [&] { return kesp_rgy_get_db_list(h, RGY_WORD, 0, dbs, nullptr); }},
      {"kesp_rgy_clnt_conf_change handle", [&] { return kesp_rgy_clnt_conf_change(nullptr, 1, 2, "x"); }},
      {"kesp_rgy_clnt_conf_change text", [&] { return kesp_rgy_clnt_conf_change(h, 1, 2, nullptr); }},
      {"kesp_rgy_svr_conf_change handle",
       [&] { return kesp_rgy_svr_conf_change(nullptr, RGY_WORD, RGY_CONF_PROMOTE, ""); }},
      {"kesp_rgy_svr_conf_change type_name",
       [&] { return kesp_rgy_svr_conf_change(h, RGY_WORD, RGY_CONF_PROMOTE, nullptr); }},
      {"kesp_rgy_get_backup handle", [&] { return kesp_rgy_get_backup(nullptr, RGY_WORD, &backup); }},
      {"kesp_rgy_get_backup backup", [&] { return kesp_rgy_get_backup(h, RGY_WORD, nullptr); }},
      {"kesp_rgy_set_backup handle", [&] { return kesp_rgy_set_backup(nullptr, RGY_WORD, "beta"); }},
      {"kesp_rgy_set_backup backup", [&] { return kesp_rgy_set_backup(h, RGY_WORD, nullptr); }},
  };
  // The table has to be complete before it runs, since all of it is run in one go while another
  // thread holds the call lock. A single row that waits for the lock makes that check fail.
  cases.insert(cases.end(), own_arguments.begin(), own_arguments.end());
  // No refusal waits behind a call in flight.
  EXPECT_TRUE(runs_beside_a_call([&] { expect_refusals(cases); }));
  // The shared outputs after the whole table: no count was stored and no backup name was handed
  // out.
  EXPECT_EQ(words(count, backup == nullptr), words(0, 1));

  // No sequence number was used up, and the client was not registered: the next fetch does both.
  EXPECT_EQ(h->cached->seq, next_seq);
  // The same arguments as in the refused rows, now with nothing missing. The test stops here if
  // the fetch fails, because the requests compared below would not exist.
  ASSERT_EQ(kesp_rgy_get_entry(h, kDb, RGY_WORD, nullptr, &id, &cursor, 1, elist, &count), TBS_ST_OK);
  ASSERT_EQ(broker.count(KESP_PROC_CLNT_LIST_REGISTER), 1U);
  // Registration goes out first and takes the number that was next before the table; the fetch
  // takes the one after it. If the number was 3, the broker sees 3 and then 4. A refused row that
  // used up a number would shift both.
  EXPECT_EQ(words(broker.last(KESP_PROC_CLNT_LIST_REGISTER).seq(), broker.last(KESP_PROC_RGY_GET).seq()),
            words(next_seq, next_seq + 1));
}

TEST_F(MissingClientArguments, Registry) {
  rgy_flex_entry_t list{};
  // A local entry with a host name and no items. The setters are refused for it below, and the
  // last check of the test confirms that it is still empty.
  rgy_entry_t entry{RGY_ENTRY_CHECK, text("alpha"), {}, 0, {}};
  // For operations that take the place of a pointer there are two ways to be null: the place
  // itself, and the pointer stored in it. This variable and no_stamp serve for the second.
  rgy_entry_t *no_entry = nullptr;
  rgy_entry_t *entries[1] = {};
  rgy_svr_entry_t elist[1] = {};
  rgy_cursor_t *cursor = nullptr;
  rgy_timestamp_t stamp{{}, text("alpha")};
  rgy_timestamp_t *no_stamp = nullptr;
  rgy_db_info_t dbs[RGY_MAX_DB_INFOS];
  const char *constant = nullptr;
  const char *patterns[] = {"a*"};
  // A null between two good texts, passed with a count of 3, both as a list of patterns and as a
  // list of attributes.
  const char *gap[] = {"a*", nullptr, "b*"};
  const char *attrs[] = {"rw"};
  char *gathered = nullptr;
  char *found_value = nullptr;
  char attributes[] = "rw,size=10";
  // The 16 bytes of these two buffers match the lengths of 16 that the rows pass with them.
  char key[16];
  char value[16];
  tbs_uuid_t result{};
  int32_t count = 0;
  int multiple = 0;
  constexpr rgy_db_num_t kDb = RGY_DB_VIEW_TAG;

  // The three places that every walk fills, each left out in turn.
  using Walk = std::function<long(rgy_cursor_t **, rgy_entry_t **, int32_t *)>;
  std::vector<Case> cases;
  // Adds three rows for a walk, leaving out the cursor, the entries and the count in turn. As with
  // the fetches of the procedures, the walk is copied into each row and the outputs are captured
  // by reference, because the rows run after this helper has ended.
  const auto walk_rows = [&](const char *call, const Walk &walk) {
    cases.push_back({call, [=, &entries, &count] { return walk(nullptr, entries, &count); }});
    cases.push_back({call, [=, &cursor, &count] { return walk(&cursor, nullptr, &count); }});
    cases.push_back({call, [=, &cursor, &entries] { return walk(&cursor, entries, nullptr); }});
  };
  // The two nulls after the database number are the same in all the walks and are not under test;
  // what is refused is the argument that the row leaves out.
  walk_rows("rgy_get_entry", [](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    return rgy_get_entry(kDb, nullptr, nullptr, at, 1, found, found_count);
  });
  walk_rows("rgy_findbystring_entry", [](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    return rgy_findbystring_entry(kDb, nullptr, nullptr, RGY_ITEM_TAG, "a", at, 1, found, found_count);
  });
  walk_rows("rgy_findbyuuid_entry", [](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    // The uuid is made inside the wrapper, which therefore needs no capture and does not depend on
    // the fixture.
    const tbs_uuid_t wanted = uuid_of(7);
    return rgy_findbyuuid_entry(kDb, nullptr, nullptr, RGY_ITEM_ID, &wanted, at, 1, found, found_count);
  });
  walk_rows("rgy_findbyattr_entry", [](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    return rgy_findbyattr_entry(kDb, nullptr, nullptr, RGY_ITEM_ATTRIBUTES, "a", nullptr, at, 1, found, found_count);
  });
  walk_rows("rgy_get_pattern_entry", [&patterns](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    return rgy_get_pattern_entry(kDb, nullptr, nullptr, at, patterns, 1, 1, found, found_count);
  });
  // This walk stores records of another type than the rest. The wrapper passes elist in place of
  // the entries, and turns a null for the entries into a null for the records, so that the three
  // common rows mean the same here.
  walk_rows("rgy_get_entry_unexpanded", [&elist](rgy_cursor_t **at, rgy_entry_t **found, int32_t *found_count) {
    return rgy_get_entry_unexpanded(kDb, nullptr, nullptr, at, 1, found != nullptr ? elist : nullptr, found_count);
  });

  // Not every null is an error here. rgy_validate_string accepts a missing text, and
  // rgy_find_attrval treats a missing list as one that does not contain the name and answers
  // TBS_ST_NOT_FOUND, though a missing name or result place is still invalid. The lookups with
  // rgy_find_item answer with a null pointer, written as 0.
  const std::vector<Case> own_arguments = {
      {"rgy_find_item list", [&] { return long{rgy_find_item(nullptr, "-tag") != nullptr}; }, 0},
      {"rgy_find_item key", [&] { return long{rgy_find_item(&list, nullptr) != nullptr}; }, 0},
      {"rgy_validate_string", [&] { return rgy_validate_string(nullptr); }, TBS_ST_OK},
      {"rgy_expand_flex_entry text", [&] { return rgy_expand_flex_entry(nullptr, &list); }},
      {"rgy_expand_flex_entry list", [&] { return rgy_expand_flex_entry("-a=1;", nullptr); }},
      {"rgy_gather_flex_entry list", [&] { return rgy_gather_flex_entry(nullptr, &gathered); }},
      {"rgy_gather_flex_entry text", [&] { return rgy_gather_flex_entry(&list, nullptr); }},
      {"rgy_destroy_flex_entry", [&] { return done([] { rgy_destroy_flex_entry(nullptr); }); }, 0},
      {"rgy_elist_free", [&] { return done([] { rgy_elist_free(nullptr, 3); }); }, 0},
      // A negative count releases no text: the caller still holds this one.
      {"rgy_elist_free count",
       [&] {
         rgy_svr_entry_t *records = rgy_elist_alloc(1);
         // The text is stored in the record and held by this variable at the same time. It has to
         // survive the call below, since it is released through this holder when the row ends; a
         // call that released it too would free it twice.
         const Stored<char> kept(records[0].text = stg_strdup("-tag=a;"));
         return done([records] { rgy_elist_free(records, -1); });
       },
       0},
      {"rgy_create_entry", [&] { return rgy_create_entry(kDb, nullptr, nullptr); }},
      {"rgy_delete_entry place", [&] { return rgy_delete_entry(nullptr); }},
      {"rgy_delete_entry entry", [&] { return rgy_delete_entry(&no_entry); }},
      {"rgy_add_entry", [&] { return rgy_add_entry(kDb, nullptr); }},
      {"rgy_remove_entry", [&] { return rgy_remove_entry(kDb, nullptr); }},
      {"rgy_get_item_from_entry entry", [&] { return rgy_get_item_from_entry(nullptr, 0, 16, key, 16, value); }},
      {"rgy_get_item_from_entry key", [&] { return rgy_get_item_from_entry(&entry, 0, 16, nullptr, 16, value); }},
      {"rgy_get_item_from_entry value", [&] { return rgy_get_item_from_entry(&entry, 0, 16, key, 16, nullptr); }},
      {"rgy_getstring_from_entry_const entry",
       [&] { return rgy_getstring_from_entry_const(nullptr, RGY_ITEM_TAG, &constant); }},
      {"rgy_getstring_from_entry_const value",
       [&] { return rgy_getstring_from_entry_const(&entry, RGY_ITEM_TAG, nullptr); }},
      {"rgy_getstring_from_entry entry", [&] { return rgy_getstring_from_entry(nullptr, RGY_ITEM_TAG, 16, value); }},
      {"rgy_getstring_from_entry buffer", [&] { return rgy_getstring_from_entry(&entry, RGY_ITEM_TAG, 16, nullptr); }},
      {"rgy_getuuid_from_entry entry", [&] { return rgy_getuuid_from_entry(nullptr, RGY_ITEM_ID, &result); }},
      {"rgy_getuuid_from_entry uuid", [&] { return rgy_getuuid_from_entry(&entry, RGY_ITEM_ID, nullptr); }},
      {"rgy_getuuid_from_entry_fast entry", [&] { return rgy_getuuid_from_entry_fast(nullptr, RGY_ITEM_ID, &result); }},
      {"rgy_getuuid_from_entry_fast uuid", [&] { return rgy_getuuid_from_entry_fast(&entry, RGY_ITEM_ID, nullptr); }},
      {"rgy_setstring_in_entry entry", [&] { return rgy_setstring_in_entry(nullptr, RGY_ITEM_TAG, "a"); }},
      {"rgy_setstring_in_entry value", [&] { return rgy_setstring_in_entry(&entry, RGY_ITEM_TAG, nullptr); }},
      {"rgy_setuuid_in_entry entry", [&] { return rgy_setuuid_in_entry(nullptr, RGY_ITEM_ID, &result); }},
      {"rgy_setuuid_in_entry uuid", [&] { return rgy_setuuid_in_entry(&entry, RGY_ITEM_ID, nullptr); }},
      {"rgy_get_pattern_entry patterns",
       [&] { return rgy_get_pattern_entry(kDb, nullptr, nullptr, &cursor, nullptr, 1, 1, entries, &count); }},
      {"rgy_get_pattern_entry a pattern",
       [&] { return rgy_get_pattern_entry(kDb, nullptr, nullptr, &cursor, gap, 3, 1, entries, &count); }},
      {"rgy_get_pattern_entry npatterns",
       [&] { return rgy_get_pattern_entry(kDb, nullptr, nullptr, &cursor, patterns, -1, 1, entries, &count); }},
      {"rgy_findbystring_entry value",
       [&] {
         // The item and the places to fill are present and the value to look for is missing. The
         // uuid row after it does the same for a search by uuid.
         return rgy_findbystring_entry(kDb, nullptr, nullptr, RGY_ITEM_TAG, nullptr, &cursor, 1, entries, &count);
       }},
      {"rgy_findbyuuid_entry uuid",
       [&] { return rgy_findbyuuid_entry(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr, &cursor, 1, entries, &count); }},
      {"rgy_close_cursor place", [&] { return rgy_close_cursor(nullptr); }},
      {"rgy_close_cursor cursor", [&] { return rgy_close_cursor(&cursor); }},
      {"rgy_addinfo",
       [&] {
         // The uuid of the object is null and the rest is in order. The nulls near the end go with
         // RGY_ITEM_NONE and a count of 0, so they describe absent extras.
         return rgy_addinfo(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr, "h", "/l", "/g", nullptr, RGY_ITEM_NONE, 0,
                            nullptr);
       }},
      {"rgy_add_view_object", [&] { return rgy_add_view_object(nullptr, "o", nullptr, "h", "/l", 0, nullptr); }},
      {"rgy_add_kelb_object", [&] { return rgy_add_kelb_object(nullptr, nullptr, "h", "/l", &result, 0, nullptr); }},
      {"rgy_addinfo nattr",
       [&] {
         // The attributes exist but their number is -1. Other rows pass -1 without an array, and
         // both have to be refused.
         return rgy_addinfo(kDb, nullptr, nullptr, RGY_ITEM_ID, &result, "h", "/l", "/g", nullptr, RGY_ITEM_NONE, -1,
                            attrs);
       }},
      {"rgy_addinfo an attribute",
       [&] {
         // The count of 3 covers the whole of gap, so the null in its middle is within the range
         // that has to be checked.
         return rgy_addinfo(kDb, nullptr, nullptr, RGY_ITEM_ID, &result, "h", "/l", "/g", nullptr, RGY_ITEM_NONE, 3,
                            gap);
       }},
      {"rgy_add_view_object nattr, without attributes",
       [&] { return rgy_add_view_object(nullptr, "o", &result, "h", "/l", -1, nullptr); }},
      {"rgy_add_view_object an attribute",
       [&] { return rgy_add_view_object(nullptr, "o", &result, "h", "/l", 3, gap); }},
      {"rgy_add_kelb_object nattr",
       [&] { return rgy_add_kelb_object(nullptr, &result, "h", "/l", &result, -1, attrs); }},
      {"rgy_add_kelb_object an attribute",
       [&] { return rgy_add_kelb_object(nullptr, &result, "h", "/l", &result, 3, gap); }},
      {"rgy_getinfo_by_string",
       [&] {
         // The tag to search for is missing. The last output is declined with a length of 0 and a
         // null buffer, so it is not the reason for the refusal.
         return rgy_getinfo_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, nullptr, 16, key, 16, value, 0, nullptr);
       }},
      {"rgy_getinfo_by_uuid",
       [&] {
         // Three of the outputs are declined in the same way, each with a length of 0, which
         // leaves the uuid as the argument that is missing.
         return rgy_getinfo_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr, 16, key, 0, nullptr, 0, nullptr, 0,
                                    nullptr);
       }},
      {"rgy_getstring_by_string value",
       [&] {
         return rgy_getstring_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, nullptr, RGY_ITEM_NAME, 16, value,
                                        &multiple);
       }},
      {"rgy_getstring_by_string buffer",
       [&] {
         // The row above leaves out the value to search for; this one leaves out the buffer
         // although its length says 16. A length does not make up for a missing buffer.
         return rgy_getstring_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, "a", RGY_ITEM_NAME, 16, nullptr,
                                        &multiple);
       }},
      {"rgy_getstring_by_uuid uuid",
       [&] {
         return rgy_getstring_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr, RGY_ITEM_NAME, 16, value, &multiple);
       }},
      {"rgy_getstring_by_uuid buffer",
       [&] {
         // The search key and the place for the result are checked separately for this operation
         // too, and the other lookups by string and by uuid follow the same pattern of two rows.
         return rgy_getstring_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, &result, RGY_ITEM_NAME, 16, nullptr,
                                      &multiple);
       }},
      {"rgy_getuuid_by_string value",
       [&] {
         return rgy_getuuid_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, nullptr, RGY_ITEM_ID, &result, &multiple);
       }},
      {"rgy_getuuid_by_string result",
       [&] {
         return rgy_getuuid_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, "a", RGY_ITEM_ID, nullptr, &multiple);
       }},
      {"rgy_getuuid_by_uuid uuid",
       [&] {
         return rgy_getuuid_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr, RGY_ITEM_ID, &result, &multiple);
       }},
      {"rgy_getuuid_by_uuid result",
       [&] {
         // Both the key and the result are uuids of the same type, so the position of the null is
         // what tells this row from the one before.
         return rgy_getuuid_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, &result, RGY_ITEM_ID, nullptr, &multiple);
       }},
      {"rgy_remove_by_string", [&] { return rgy_remove_by_string(kDb, nullptr, nullptr, RGY_ITEM_TAG, nullptr); }},
      {"rgy_remove_by_uuid", [&] { return rgy_remove_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_ID, nullptr); }},
      {"rgy_find_attrval list", [&] { return rgy_find_attrval(nullptr, "rw", &found_value); }, TBS_ST_NOT_FOUND},
      {"rgy_find_attrval name", [&] { return rgy_find_attrval(attributes, nullptr, &found_value); }},
      {"rgy_find_attrval value", [&] { return rgy_find_attrval(attributes, "rw", nullptr); }},
      {"rgy_create_timestamp", [&] { return rgy_create_timestamp(kDb, nullptr, nullptr); }},
      {"rgy_destroy_timestamp place", [&] { return rgy_destroy_timestamp(nullptr); }},
      {"rgy_destroy_timestamp record", [&] { return rgy_destroy_timestamp(&no_stamp); }},
      {"rgy_check_timestamp record", [&] { return rgy_check_timestamp(kDb, nullptr, nullptr, &multiple); }},
      {"rgy_check_timestamp changed", [&] { return rgy_check_timestamp(kDb, nullptr, &stamp, nullptr); }},
      {"rgy_chk_access", [&] { return rgy_chk_access(kDb, nullptr, nullptr); }},
      {"rgy_chk_tag_priv", [&] { return rgy_chk_tag_priv(nullptr, nullptr); }},
      {"rgy_get_db_list dbs", [&] { return rgy_get_db_list(nullptr, 0, nullptr, &count); }},
      {"rgy_get_db_list count", [&] { return rgy_get_db_list(nullptr, 0, dbs, nullptr); }},
      {"rgy_get_current_backup", [&] { return rgy_get_current_backup(nullptr); }},
      {"rgy_set_current_backup", [&] { return rgy_set_current_backup(nullptr); }},
      {"rgy_get_cached_backup_list", [&] { return rgy_get_cached_backup_list(nullptr); }},
  };
  // The rows of the walks come first and the single operations follow. One vector is enough, since
  // nothing in the second group depends on the first.
  cases.insert(cases.end(), own_arguments.begin(), own_arguments.end());
  // This table runs without another thread holding the lock; that part is tested with the
  // procedures beneath.
  expect_refusals(cases);
  // No walk opened a cursor, stored a count or produced an entry, and no text was gathered. An
  // allocation made before a refusal would show up here as a pointer that is no longer null.
  EXPECT_EQ(words(cursor == nullptr, count, entries[0] == nullptr, gathered == nullptr), words(1, 0, 1, 1));
  // The refused setters added nothing to the local entry.
  EXPECT_EQ(entry.items.count, 0);
}

TEST_F(MissingClientArguments, RegistryFiles) {
  char first[RGY_HOSTNAME_SIZE];
  char second[RGY_HOSTNAME_SIZE];
  char path[TBS_PATH_SIZE];
  char *host = nullptr;
  const char *region = nullptr;
  // The region is in place before the rows run, so the calls that ask for the default region are
  // refused for their missing argument and not because there is nothing to find.
  sandbox.write("host/rgy_region.conf", "east\n");
  // Two rows succeed. Null for both lengths of registry_prop_get_hostnames_local says that the
  // caller does not need them, and the names are delivered. Null for
  // rgy_set_process_default_region is accepted as well. In the remaining rows a place that must be
  // filled, or a path that must be read, is missing.
  expect_refusals({
      {"generate_backup_pathname path", [&] { return generate_backup_pathname(nullptr, path); }},
      {"generate_backup_pathname backup", [&] { return generate_backup_pathname("/x", nullptr); }},
      {"registry_prop_get_hostnames_local master",
       [&] { return registry_prop_get_hostnames_local(64, 64, nullptr, nullptr, nullptr, second); }},
      {"registry_prop_get_hostnames_local backup",
       [&] { return registry_prop_get_hostnames_local(64, 64, nullptr, nullptr, first, nullptr); }},
      {"registry_prop_get_hostnames_local lengths",
       [&] { return registry_prop_get_hostnames_local(64, 64, nullptr, nullptr, first, second); }, TBS_ST_OK},
      {"registry_prop_get_region_names_local region1",
       [&] { return registry_prop_get_region_names_local(33, 33, nullptr, nullptr, nullptr, second); }},
      {"registry_prop_get_region_names_local region2",
       [&] { return registry_prop_get_region_names_local(33, 33, nullptr, nullptr, first, nullptr); }},
      {"registry_prop_get_user_region map_path", [&] { return registry_prop_get_user_region(nullptr, 33, first); }},
      {"registry_prop_get_user_region region", [&] { return registry_prop_get_user_region("/m", 33, nullptr); }},
      {"rgy_set_process_default_region", [&] { return rgy_set_process_default_region(nullptr); }, TBS_ST_OK},
      {"rgy_get_server_host", [&] { return rgy_get_server_host(0, 0, nullptr); }},
      {"rgy_get_server_host_sil", [&] { return rgy_get_server_host_sil(0, 0, nullptr); }},
      {"rgy_get_default_region", [&] { return rgy_get_default_region(nullptr); }},
      {"rgy_fetch_default_region", [&] { return rgy_fetch_default_region(33, nullptr); }},
  });
  // The name was written by the row that declined the lengths. Two later rows are given the same
  // buffer and are refused, and the name is still whole, so they did not write to it.
  EXPECT_EQ(words(first), words("alpha"));
  // The same function that refused a null place now answers with the region from the file. The
  // earlier rows, among them the one that set a null default region, did not disturb it.
  EXPECT_EQ(rgy_get_default_region(&region), TBS_ST_OK);
  EXPECT_EQ(words(region, host == nullptr), words("east", 1));
}

TEST_F(MissingClientArguments, VersionId) {
  // The operation has no status to return, so ignoring the null quietly is the whole of the
  // expected behaviour.
  expect_refusals({
      {"libdorvikxdr_sprintf_verid", [] { return done([] { libdorvikxdr_sprintf_verid(nullptr); }); }, 0},
  });
}

}  // namespace
}  // namespace dorvik::test
