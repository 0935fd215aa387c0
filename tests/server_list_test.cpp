/*
 * Tests how the client library lists the broker's servers: it walks the table chunk by chunk,
 * filters it, and gives up when a reply makes no sense. The handlers answer from the cursor in a
 * request, which is the number of the last server received, so a table of numbered servers can be
 * checked on arrival. The fixture owns the one list that the library fills, and cursors() turns it
 * into plain numbers. The last test goes below the list to the chunk itself, with its layout in
 * the caller's buffer and the encoder's size limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "llist.h"
#include "platform/common/scope.h"
#include "stg.h"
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

// Stands where the next server's name would begin and so ends a chunk; the word after it says
// whether the table ends there too.
constexpr uint32_t kEnd = 0xffffffff;

// Server `n` of a table: its numbers all derive from n.
std::string server_name(uint32_t n) { return "s" + std::to_string(n) + std::string(n % 7, '_'); }

Words server_words(uint32_t n, bool v70 = false) {
  // The V70 form carries one port, 1000 + n, while the other carries a count and pairs of address
  // kind and port. Server 5, for example, gets program 400001, version 2, third number 0, ports
  // 2005 and 1005, and process 105.
  const Words location = v70 ? words(1, 1000 + n, 0) : words(2, 2, 2000 + n, 1, 1000 + n);
  return words(server_name(n), n, 400000 + n % 2, n % 3, n % 5, location, uuid_of(static_cast<uint8_t>(n)), 3, 100 + n);
}

// Sends 20 servers a chunk, whatever the budget: more than the matcher's buffer holds.
TestBroker::Handler table_of(uint32_t size, bool v70) {
  // No state is kept between requests: the cursor alone decides the chunk. A table of 200 takes
  // ten requests, and the tenth sets the last flag because n has reached the size.
  return [=](const Request &request) {
    Words reply = ok_reply();
    uint32_t n = request.body()[0];
    for (int sent = 0; sent < 20 && n < size; ++sent) reply = words(reply, server_words(++n, v70));
    return words(reply, kEnd, n == size);
  };
}

class ServerList : public LibraryTest {
 protected:
  ~ServerList() override { kesp_destroy_server_entry_list(&list); }

  kesp_status_t list_all(const Handle &handle) {
    // Emptied first, so that a test can list repeatedly without mixing two results.
    kesp_destroy_server_entry_list(&list);
    return kesp_list_matching_servers(handle.get(), KESP_ANY, KESP_ANY, KESP_ANY, KESP_ANY, nullptr, KESP_ANY, nullptr,
                                      &list);
  }

  std::vector<uint32_t> cursors() const {
    std::vector<uint32_t> listed;
    for (const llist_d_elem_t *link = list.head; link != nullptr; link = link->next) {
      const kesp_server_entry_t &entry = static_cast<kesp_server_list_elem_t *>(link->owner)->entry;
      // The name is computed again from the cursor, which shows up an entry whose fields come from
      // two servers.
      EXPECT_EQ(&entry.name[0], server_name(entry.cursor));
      listed.push_back(entry.cursor);
    }
    return listed;
  }

  TestBroker &broker = start_broker();
  llist_d_t list{};
};

TEST_F(ServerList, LongTableArrivesWholeAndInOrderInBothForms) {
  broker.serve(KESP_PROC_LIST_SERVERS, table_of(200, false));
  broker.serve(KESP_PROC_LIST_SERVERS_V70, table_of(200, true));
  std::vector<uint32_t> all;
  for (uint32_t n = 1; n <= 200; ++n) all.push_back(n);

  for (const uint32_t version : {6U, 5U}) {
    broker.speak_protocol(version);
    advance_clock(5);
    const Handle handle = acquire();
    ASSERT_EQ(list_all(handle), TBS_ST_OK);
    EXPECT_EQ(cursors(), all);
    EXPECT_EQ(broker.last(version == 6 ? KESP_PROC_LIST_SERVERS : KESP_PROC_LIST_SERVERS_V70).body()[1], 1088U);

    const std::unique_ptr<stg_area_t, ReleaseWith<stg_area_delete>> area(stg_area_create());
    const kesp_server_record_t *last =
        kesp_get_server_entry(handle.get(), static_cast<kesp_server_list_elem_t *>(list.tail->owner), area.get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(address_text(last->addr), "127.0.0.2:1200");
    EXPECT_EQ(words(last->name, last->name_len, last->trait.prog, last->uuid, last->state, last->pid),
              words(server_name(200), 8, 400000, uuid_of(200), 3, 300));
  }
}

TEST_F(ServerList, Filters) {
  broker.serve(KESP_PROC_LIST_SERVERS, table_of(40, false));
  const tbs_uuid_t ninth = uuid_of(9);
  // A -1 or null leaves a field unfiltered. The first case needs n odd, n % 3 == 2 and n % 5 == 0,
  // which only 5 and 35 meet among 40 servers. Port 2033 is the second port of server 33, and the
  // last case joins two filters that no server meets together.
  const struct {
    int32_t program, version, third, port;
    const tbs_uuid_t *uuid;
    int32_t pid;
    const char *name;
    std::vector<uint32_t> expected;
  } cases[] = {
      {400001, 2, 0, -1, nullptr, -1, nullptr, {5, 35}}, {-1, -1, -1, 2033, nullptr, -1, nullptr, {33}},
      {-1, -1, -1, -1, &ninth, -1, nullptr, {9}},        {-1, -1, -1, -1, nullptr, 140, nullptr, {40}},
      {-1, -1, -1, -1, nullptr, -1, "s14", {14}},        {-1, -1, -1, -1, &ninth, 140, nullptr, {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(kesp_list_matching_servers(acquire().get(), c.program, c.version, c.third, c.port, c.uuid, c.pid, c.name,
                                         &list),
              TBS_ST_OK);
    EXPECT_EQ(cursors(), c.expected);
    // The loop calls the library directly and not through list_all(), so it has to empty the list
    // itself.
    kesp_destroy_server_entry_list(&list);
  }
}

TEST_F(ServerList, FailureHalfWayLeavesAnEmptyList) {
  // Each of these follows a good first chunk: an empty chunk that is not the last, a name longer
  // than the 1088 bytes asked for, a refusal, a chunk without its end mark, and a length of
  // 0x10002 with four bytes behind it. The refusal's own status reaches the caller.
  const std::pair<Words, kesp_status_t> second_chunks[] = {
      {ok_reply(kEnd, 0), TBS_ST_FAILED},
      {ok_reply(std::string(1100, 'x')), TBS_ST_FAILED},
      {refusal(TBS_ST_NO_ACCESS), TBS_ST_NO_ACCESS},
      {ok_reply(server_words(2)), TBS_ST_RPC_FAILED},
      {ok_reply(0x10002, 0x41410000), TBS_ST_RPC_FAILED},
  };
  for (const auto &[second, status] : second_chunks) {
    broker.script(KESP_PROC_LIST_SERVERS, ok_reply(server_words(1), kEnd, 0));
    broker.script(KESP_PROC_LIST_SERVERS, second);
    EXPECT_EQ(list_all(acquire()), status);
    EXPECT_THAT(cursors(), IsEmpty());
  }

  broker.serve(KESP_PROC_LIST_SERVERS, table_of(3, false));
  // Acquired outside the loop, so that only allocations of the listing itself are made to fail.
  const Handle handle = acquire();
  kesp_status_t status = TBS_ST_OK;
  with_each_allocation_failing([&] { status = list_all(handle); },
                               [&](bool failed) {
                                 EXPECT_EQ(status, failed ? TBS_ST_NO_STORAGE : TBS_ST_OK);
                                 EXPECT_EQ(cursors().size(), failed ? 0U : 3U);
                               });
}

TEST_F(ServerList, CursorThatComesBackBeforeTheEndFailsTheWalk) {
  // The servers of the chunk that the broker answers from each cursor, and whether it is the last.
  using Chunks = std::map<uint32_t, std::pair<std::vector<uint32_t>, bool>>;
  // Asking from a cursor already used has to stop the walk. In "5, 6, 5" the third reply leads
  // back to 5, so no fourth request is sent. The starting cursor 0 counts as used too. A circle
  // closed by a chunk marked as last is no failure, since nothing more would be asked.
  const struct {
    const char *circle;
    Chunks chunks;
    kesp_status_t status;
    size_t requests;
    std::vector<uint32_t> listed;
  } cases[] = {
      {"5, 6, 5", {{0, {{5}, false}}, {5, {{6}, false}}, {6, {{5}, false}}}, TBS_ST_FAILED, 3, {}},
      {"four, then back to the second",
       {{0, {{1}, false}}, {1, {{2}, false}}, {2, {{3}, false}}, {3, {{4}, false}}, {4, {{2}, false}}},
       TBS_ST_FAILED,
       5,
       {}},
      {"chunks of two", {{0, {{1, 2}, false}}, {2, {{3, 4}, false}}, {4, {{1, 2}, false}}}, TBS_ST_FAILED, 3, {}},
      {"back to the start", {{0, {{3}, false}}, {3, {{0}, false}}}, TBS_ST_FAILED, 2, {}},
      {"back, with the end", {{0, {{5}, false}}, {5, {{6}, false}}, {6, {{5}, true}}}, TBS_ST_OK, 3, {5, 6, 5}},
  };
  for (const auto &c : cases) {
    broker.serve(KESP_PROC_LIST_SERVERS, [chunks = c.chunks, answered = 0](const Request &request) mutable {
      const auto &[servers, last] = chunks.at(request.body()[0]);
      Words reply = ok_reply();
      for (const uint32_t n : servers) reply = words(reply, server_words(n));
      // A walk that went round for ever is stopped here, so that it fails instead of hanging.
      return words(reply, kEnd, last || ++answered == 50);
    });
    // The broker's count runs on over the cases, so only the difference belongs to this one.
    const size_t before = broker.count(KESP_PROC_LIST_SERVERS);
    EXPECT_EQ(list_all(acquire()), c.status) << c.circle;
    EXPECT_EQ(broker.count(KESP_PROC_LIST_SERVERS) - before, c.requests) << c.circle;
    EXPECT_EQ(cursors(), c.listed) << c.circle;
  }
}

TEST_F(ServerList, ChunkLayoutAndTheEncodersLimit) {
  Words chunk = ok_reply();
  for (uint32_t n = 1; n <= 200; ++n) chunk = words(chunk, server_words(n));
  broker.script(KESP_PROC_LIST_SERVERS, words(chunk, kEnd, 1));
  // Filled with 'x', so that zero bytes found behind the last record must have been written by the
  // library.
  std::vector<char> buffer(20000, 'x');
  uint32_t cursor = 0;
  size_t stored = 0;
  int eof = 0;
  ASSERT_EQ(kesp_list_servers(acquire().get(), 0, buffer.size(), buffer.data(), &cursor, &stored, &eof), TBS_ST_OK);
  EXPECT_EQ(broker.last(KESP_PROC_LIST_SERVERS).body(), words(0, 8744));
  EXPECT_EQ(words(cursor, eof), words(200, 1));
  // A name starts 62 bytes into its record. "s1_" with its zero byte ends at 66, and the next
  // record starts at 68, the next multiple of four.
  EXPECT_STREQ(&buffer[62], "s1_");
  EXPECT_STREQ(&buffer[68 + 62], "s2__");
  EXPECT_EQ(std::string(&buffer[stored + 60], 2), std::string(2, '\0'));

  const kesp_list_servers_reply_t one{.size = 68, .eof = 1, .buf = buffer.data()};
  EXPECT_EQ(encode(xdr_kesp_list_servers_reply_t, one), ok_reply(server_words(1), kEnd, 1));
  EXPECT_EQ(encode(xdr_kesp_list_servers_v70_reply_t, one), ok_reply(server_words(1, true), kEnd, 1));

  // Given all 200 servers, the encoder stops near 8744 bytes and sends 0 as the end flag in spite
  // of eof = 1, because servers were left out. The longest server takes 19 words, or 76 bytes, so
  // a smaller total would mean that one more had fitted.
  const Words cut =
      encode(xdr_kesp_list_servers_reply_t, {.size = static_cast<uint32_t>(stored), .eof = 1, .buf = buffer.data()});
  EXPECT_THAT((cut.size() - 4) * 4, AllOf(testing::Gt(8744U - 76), testing::Le(8744U + 4)));
  EXPECT_EQ(Words(cut.end() - 2, cut.end()), words(kEnd, 0));
}

}  // namespace
}  // namespace dorvik::test
