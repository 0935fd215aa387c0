/*
 * Checks when a look-up is answered from the client's cache and when it goes to the server. The
 * fixture asks one question in its constructor, so a test starts with one stored reply, and
 * asks_server() tells from the broker's request count whether a repeated question was sent. The
 * tests then move the clock, write, compare timestamps, change the server's identifier or switch
 * the cache off, and look at what the next question does. Since a question that is sent also
 * stores its reply, the order of the calls is part of each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kesp_base.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

class RegistryCache : public RegistryTest {
 protected:
  RegistryCache() {
    registry.put(RGY_DB_VIEW_TAG, "-tag=a;-name=first;-region=east;");
    EXPECT_TRUE(asks_server());
  }

  // The same key as the usual question, under another item.
  static kesp_status_t look_up_by_name() {
    return rgy_getinfo_by_string(RGY_DB_VIEW_TAG, nullptr, nullptr, RGY_ITEM_NAME, "a", 0, nullptr, 0, nullptr, 0,
                                 nullptr);
  }

  // The answer is checked along with the request count, so a reply stored for another question
  // would be noticed too.
  bool asks_server(const char *tag = "a", const char *region = nullptr) {
    const size_t before = broker.count(KESP_PROC_RGY_FINDBYSTRING);
    EXPECT_EQ(name_of(tag, region), tag == std::string("a") ? "first" : "1002");
    return broker.count(KESP_PROC_RGY_FINDBYSTRING) > before;
  }
};

TEST_F(RegistryCache, ReplyLastsFiveSecondsOrWhileOthersKeepArriving) {
  // Age counts in whole seconds: 5.9 is still five and is accepted, while 6.0 is too old and
  // fetches a new reply.
  advance_clock(5.9);
  EXPECT_FALSE(asks_server());
  advance_clock(0.1);
  EXPECT_TRUE(asks_server());

  // The reply for a is now 8 seconds old, but the one for absent came 4 seconds ago and keeps it
  // usable. Turning the clock back by 5 puts it before that latest arrival, and the server is
  // asked again.
  advance_clock(4);
  EXPECT_TRUE(asks_server("absent"));
  advance_clock(4);
  EXPECT_FALSE(asks_server());
  EXPECT_FALSE(asks_server("absent"));
  advance_clock(-5);
  EXPECT_TRUE(asks_server());
}

TEST_F(RegistryCache, OnlyTheSameQuestionIsAnswered) {
  // An empty region, a named one and none are three different questions. The null region asks
  // again although the constructor used it, because a key keeps one reply and the others have
  // replaced it.
  for (const char *region : {"", "east", static_cast<const char *>(nullptr)}) {
    EXPECT_TRUE(asks_server("a", region));
    EXPECT_FALSE(asks_server("a", region));
  }
  EXPECT_EQ(look_up_by_name(), TBS_ST_NOT_FOUND);
}

TEST_F(RegistryCache, WriteToTheSameDatabaseEndsIt) {
  const tbs_uuid_t uuid = uuid_of(1);
  // This object goes to another database and leaves the reply alone. The rgy_addinfo call below
  // writes to the database of the reply and ends it.
  ASSERT_EQ(rgy_add_view_object(nullptr, nullptr, &uuid, "h", "/p", 0, nullptr), TBS_ST_OK);
  EXPECT_FALSE(asks_server());
  ASSERT_EQ(rgy_addinfo(RGY_DB_VIEW_TAG, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &uuid, "h", "/p", "/g", nullptr,
                        RGY_ITEM_NONE, 0, nullptr),
            TBS_ST_OK);
  EXPECT_TRUE(asks_server());
  ASSERT_EQ(rgy_set_current_backup("beta"), TBS_ST_OK);
  EXPECT_TRUE(asks_server());
}

TEST_F(RegistryCache, ChangedTimestampEndsIt) {
  rgy_timestamp_t *stamp = nullptr;
  ASSERT_EQ(rgy_create_timestamp(RGY_DB_VIEW_TAG, nullptr, &stamp), TBS_ST_OK);
  int changed = -1;
  // The check brings the stamp up to date when it reports a change, so the third round finds
  // nothing new and the reply stays.
  for (const bool change : {false, true, false}) {
    if (change) registry.put(RGY_DB_VIEW_TAG, "-tag=b;");
    EXPECT_EQ(rgy_check_timestamp(RGY_DB_VIEW_TAG, "alpha", stamp, &changed), TBS_ST_OK);
    EXPECT_EQ(changed, change);
    EXPECT_EQ(asks_server(), change);
  }
  EXPECT_EQ(rgy_check_timestamp(RGY_DB_VIEW_TAG, "beta", stamp, &changed), TBS_ST_INVALID);
  EXPECT_EQ(rgy_destroy_timestamp(&stamp), TBS_ST_OK);
  EXPECT_EQ(rgy_destroy_timestamp(&stamp), TBS_ST_INVALID);
  trace(3, "registry");
  run_exit_handler();
  EXPECT_THAT(messages(), EndsWith("0 idleflush 1 tsflush\n"));
}

TEST_F(RegistryCache, ChangedServerIdentifierEndsIt) {
  registry.change_identifier();
  // The client learns of the new identifier from the next reply it receives. Until then the stored
  // answer still counts.
  EXPECT_FALSE(asks_server());
  EXPECT_TRUE(asks_server("absent"));
  EXPECT_TRUE(asks_server());
}

TEST_F(RegistryCache, SwitchEndsIt) {
  EXPECT_EQ(rgy_cache_action(0), 1);
  EXPECT_TRUE(asks_server());
  EXPECT_TRUE(asks_server());
  // Replies fetched before or during the pause are not used once the cache is on again, so the
  // first question is sent and the second is not.
  EXPECT_EQ(rgy_cache_action(1), 0);
  advance_clock(0.001);
  EXPECT_TRUE(asks_server());
  EXPECT_FALSE(asks_server());
}

TEST_F(RegistryCache, EachReasonHasItsCounter) {
  // Asking for two items in turn under one key gives 4 itemcoll. The three rounds below give 3
  // hits and 3 dtmsave, the two new identifiers 2 svrdtm, and the twin walk 1 dtm. Misses add up
  // to 1 + 4 + 3 + 4 + 2 = 14, of which 7 were the first for their key and count as fills, the
  // other 7 as repl.
  for (int round = 0; round < 2; ++round) {
    look_up_by_name();
    asks_server();
  }
  for (int round = 0; round < 3; ++round) {
    advance_clock(4);
    asks_server(("absent" + std::to_string(round)).c_str());
    advance_clock(2);
    asks_server();
  }
  for (const char *other : {"x", "y"}) {
    registry.change_identifier();
    asks_server(other);
    asks_server();
  }
  // The second step of a walk finds the first one's reply under its key.
  for (const char *twin : {"-tag=twin;-name=1;", "-tag=twin;-name=2;"}) registry.put(RGY_DB_VIEW_TAG, twin);
  EXPECT_EQ(name_of("twin"), "1+");
  trace(3, "registry");
  run_exit_handler();
  EXPECT_THAT(messages(),
              HasSubstr("strings: 3 hits, 14 misses (0 timo, 1 dtm 2 svrdtm 3 dtmsave 4 itemcoll 7 fills 7 repl)"));
}

TEST_F(RegistryCache, TracesAndExitStatistics) {
  trace(5, "registry");
  asks_server();
  asks_server("a", "east");
  advance_clock(60);
  asks_server("a", "east");
  // A pause of 60 seconds made the reply too old, counted as timo. One of 61 empties the cache,
  // counted as idleflush.
  advance_clock(61);
  const tbs_uuid_t uuid = uuid_of(0x11);
  rgy_remove_by_uuid(RGY_DB_VIEW_TAG, nullptr, nullptr, RGY_ITEM_ID, &uuid);
  run_exit_handler();
  EXPECT_EQ(messages(),
            "rgy string cache found <-tag,a> in <NR> @ 0, 1\n"
            "rgy string stale cache <-tag,a> in east @ 0, 1: 0, 1, <NR>\n"
            "rgy string stale cache <-tag,a> in east @ 0, 1: 0, 1, east\n"
            "rgy uuid cache missing <-id,11111111-1111-1111-1111-111111111111> in <NR> @ 0, 20\n"
            "rgy cache stats:\n"
            "\tstrings: 1 hits, 3 misses (1 timo, 0 dtm 0 svrdtm 0 dtmsave 0 itemcoll 1 fills 2 repl)\n"
            "\tuuids: 0 hits, 1 misses (0 timo, 0 dtm 0 svrdtm 0 dtmsave 0 itemcoll 1 fills 0 repl)\n"
            "\tgeneral: 1 idleflush 0 tsflush\n");
  // The single reference is the one just acquired, so nothing earlier in the test still holds the
  // binding.
  EXPECT_EQ(acquire()->cached->refcount, 1);
}

}  // namespace
}  // namespace dorvik::test
