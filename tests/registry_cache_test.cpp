#include "tests/support/registry_fixture.h"

namespace dorvik::test {
namespace {

class RegistryCache : public RegistryTest {
 protected:
  RegistryCache() {
    registry.put(RGY_DB_VIEW_TAG, "-tag=a;-name=first;-region=east;");
    EXPECT_TRUE(asks_server());
  }

  bool asks_server(const char *tag = "a", const char *region = nullptr) {
    const size_t before = broker.count(KESP_PROC_RGY_FINDBYSTRING);
    EXPECT_EQ(name_of(tag, region), tag == std::string("a") ? "first" : "1002");
    return broker.count(KESP_PROC_RGY_FINDBYSTRING) > before;
  }
};

TEST_F(RegistryCache, ReplyLastsFiveSecondsOrWhileOthersKeepArriving) {
  advance_clock(5.9);
  EXPECT_FALSE(asks_server());
  advance_clock(0.1);
  EXPECT_TRUE(asks_server());

  advance_clock(4);
  EXPECT_TRUE(asks_server("absent"));
  advance_clock(4);
  EXPECT_FALSE(asks_server());
  EXPECT_FALSE(asks_server("absent"));
  advance_clock(-5);
  EXPECT_TRUE(asks_server());
}

TEST_F(RegistryCache, OnlyTheSameQuestionIsAnswered) {
  for (const char *region : {"", "east", static_cast<const char *>(nullptr)}) {
    EXPECT_TRUE(asks_server("a", region));
    EXPECT_FALSE(asks_server("a", region));
  }
  EXPECT_EQ(rgy_remove_by_string(RGY_DB_VIEW_TAG, nullptr, nullptr, RGY_ITEM_NAME, "a"), TBS_ST_NOT_FOUND);
}

TEST_F(RegistryCache, WriteToTheSameDatabaseEndsIt) {
  const tbs_uuid_t uuid = uuid_of(1);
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
  for (const bool change : {false, true, false}) {
    if (change) registry.put(RGY_DB_VIEW_TAG, "-tag=b;");
    EXPECT_EQ(rgy_check_timestamp(RGY_DB_VIEW_TAG, "alpha", stamp, &changed), TBS_ST_OK);
    EXPECT_EQ(changed, change);
    EXPECT_EQ(asks_server(), change);
  }
  EXPECT_EQ(rgy_check_timestamp(RGY_DB_VIEW_TAG, "beta", stamp, &changed), TBS_ST_INVALID);
  EXPECT_EQ(rgy_destroy_timestamp(&stamp), TBS_ST_OK);
  EXPECT_EQ(rgy_destroy_timestamp(&stamp), TBS_ST_INVALID);
}

TEST_F(RegistryCache, ChangedServerIdentifierEndsIt) {
  registry.change_identifier();
  EXPECT_FALSE(asks_server());
  EXPECT_TRUE(asks_server("absent"));
  EXPECT_TRUE(asks_server());
}

TEST_F(RegistryCache, SwitchEndsIt) {
  EXPECT_EQ(rgy_cache_action(0), 1);
  EXPECT_TRUE(asks_server());
  EXPECT_TRUE(asks_server());
  EXPECT_EQ(rgy_cache_action(1), 0);
  advance_clock(0.001);
  EXPECT_TRUE(asks_server());
  EXPECT_FALSE(asks_server());
}

TEST_F(RegistryCache, TracesAndExitStatistics) {
  trace(5, "registry");
  asks_server();
  asks_server("a", "east");
  advance_clock(60);
  asks_server("a", "east");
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
  EXPECT_EQ(acquire()->cached->refcount, 1);
}

}  // namespace
}  // namespace dorvik::test
