/*
 * Checks how registry entries are built, added, walked, looked up and removed, against an
 * in-memory registry or scripted replies. Walks pass a cursor from call to call: it starts null,
 * keeps host and position, and becomes null again at the end. Look-ups, removals and registrations
 * walk in the same way inside the library, so the tests feed them empty, malformed and circling
 * batches and count the requests. Tests of failures also check that the lock and the reference to
 * the host's binding are given back, since a leak would show only in later calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "credmap.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "pfm.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

constexpr rgy_db_num_t kTags = RGY_DB_VIEW_TAG;
// The text form of kUuid, whose bytes are all 0x11. The two have to be changed together, because
// expected entries are put together from this text.
constexpr char kUuidText[] = "11111111-1111-1111-1111-111111111111";
const tbs_uuid_t kUuid = uuid_of(0x11);

class RegistryEntries : public RegistryTest {
 protected:
  // The tags that a walk delivers, two at a time, with a "/" after each call; then the status of a failure.
  template <class Fetch>
  static std::string walk(Fetch fetch) {
    // Three entries give ab/c// because the third call delivers nothing and ends the walk, and an
    // empty registry gives a single slash.
    std::string seen;
    rgy_cursor_t *cursor = nullptr;
    do {
      rgy_entry_t *entries[2] = {};
      int32_t count = 0;
      if (const kesp_status_t status = fetch(&cursor, 2, entries, &count)) {
        // A failed call must leave both slots null, since the walk deletes no entries on this
        // path. The cursor may still be open and is closed here.
        EXPECT_THAT(entries, ElementsAre(nullptr, nullptr));
        rgy_close_cursor(&cursor);
        return seen + std::to_string(status);
      }
      for (int32_t i = 0; i < count; ++i) {
        seen += rgy_find_item(&entries[i]->items, "-tag")->value;
        rgy_delete_entry(&entries[i]);
      }
      seen += "/";
    } while (cursor != nullptr);
    return seen;
  }

  static std::string walk_all(const char *region = nullptr) {
    return walk([=](auto... rest) { return rgy_get_entry(kTags, nullptr, region, rest...); });
  }

  static kesp_status_t add_view() { return rgy_add_view_object(nullptr, "me", &kUuid, "host", "/view", 0, nullptr); }

  // When all slots are taken, a new host takes the first binding that nobody refers to, and that frees its handle.
  void expect_first_binding_unreferenced() {
    // The eight names share one address but need a binding each, which fills the slots. If alpha's
    // old binding were still referenced, it would be kept, and the new handle would find a count
    // above 1.
    for (int n = 0; n < 8; ++n) {
      const std::string host = "host" + std::to_string(n);
      set_host_addresses(host, {"127.0.0.2"});
      name_of("any", nullptr, host.c_str());
    }
    kesp_handle_t *handle = nullptr;
    ASSERT_EQ(kesp_get_handle_prim("alpha", KESP_CRED_CALLER, &handle), TBS_ST_OK);
    EXPECT_EQ(Handle(handle)->cached->refcount, 1);
  }
};

TEST_F(RegistryEntries, EntryIsCreatedFilledAddedFoundAndRemoved) {
  rgy_entry_t *entry = nullptr;
  ASSERT_EQ(rgy_create_entry(kTags, nullptr, &entry), TBS_ST_OK);
  EXPECT_STREQ(entry->host, "alpha");
  // 1023 characters is the longest value accepted, and 1024 is refused below. Setting the item
  // again replaces the value in its place, so -tag still comes before -view_uuid in the stored
  // text.
  EXPECT_EQ(rgy_setstring_in_entry(entry, RGY_ITEM_TAG, std::string(1023, 't').c_str()), TBS_ST_OK);
  EXPECT_EQ(rgy_setuuid_in_entry(entry, RGY_ITEM_VIEW_UUID, &kUuid), TBS_ST_OK);
  EXPECT_EQ(rgy_setstring_in_entry(entry, RGY_ITEM_TAG, "main"), TBS_ST_OK);
  // A semicolon ends an item in the stored text, so a value that contains one could not be read
  // back as the same item. A refused value leaves main in place.
  for (const std::string &bad : {std::string(1024, 't'), std::string("a;b"), std::string("a\nb")}) {
    EXPECT_EQ(rgy_setstring_in_entry(entry, RGY_ITEM_TAG, bad.c_str()), TBS_ST_INVALID);
  }
  EXPECT_EQ(rgy_setstring_in_entry(entry, RGY_ITEM_NONE, "x"), TBS_ST_INVALID);
  ASSERT_EQ(rgy_add_entry(kTags, entry), TBS_ST_OK);
  // Writing goes out under the caller's user id, whereas the walks in the next test are sent as
  // CREDMAP_NOBODY.
  EXPECT_EQ(broker.last(KESP_PROC_RGY_ADD).uid, geteuid());
  EXPECT_THAT(registry.texts(kTags), ElementsAre(std::string("-tag=main;-view_uuid=") + kUuidText + ";"));
  EXPECT_EQ(rgy_delete_entry(&entry), TBS_ST_OK);
  // The first call has set the pointer to null, which turns a second deletion into an error
  // instead of a double release.
  EXPECT_EQ(rgy_delete_entry(&entry), TBS_ST_INVALID);

  rgy_cursor_t *cursor = nullptr;
  int32_t count = 0;
  ASSERT_EQ(rgy_findbyuuid_entry(kTags, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &kUuid, &cursor, 1, &entry, &count),
            TBS_ST_OK);
  // Five bytes hold -tag or main with the terminator and nothing longer. Item 1 has a key that
  // does not fit and is refused, and item 2 does not exist.
  char key[5];
  char value[5];
  EXPECT_EQ(rgy_get_item_from_entry(entry, 0, 5, key, 5, value), TBS_ST_OK);
  EXPECT_EQ(words(key, value), words("-tag", "main"));
  EXPECT_EQ(rgy_get_item_from_entry(entry, 1, 5, key, 5, value), TBS_ST_INVALID);
  EXPECT_EQ(rgy_get_item_from_entry(entry, 2, 5, key, 5, value), TBS_ST_NOT_FOUND);
  // Four bytes are one too few for main. The call reports this but still leaves a terminated,
  // shortened value.
  EXPECT_EQ(rgy_getstring_from_entry(entry, RGY_ITEM_TAG, 4, value), TBS_ST_INVALID);
  EXPECT_STREQ(value, "mai");

  EXPECT_EQ(rgy_remove_entry(kTags, entry), TBS_ST_OK);
  EXPECT_THAT(registry.texts(kTags), IsEmpty());
  EXPECT_EQ(rgy_remove_entry(kTags, entry), TBS_ST_FAILED);
  EXPECT_EQ(messages(), "Error: Trouble contacting registry on host \"alpha\": not found.\n");
  rgy_delete_entry(&entry);
  rgy_close_cursor(&cursor);
}

TEST_F(RegistryEntries, Walks) {
  EXPECT_EQ(walk_all(), "/");
  // The third entry has two tags, and the walks show it as c, so the later one counts.
  for (const char *entry :
       {"-tag=a;-region=east;-attributes=x,y;", "-tag=b;-region=west;-attributes=x;", "-tag=x;-tag=c;-region=east;"}) {
    registry.put(kTags, entry);
  }
  EXPECT_EQ(walk_all(), "ab/c//");
  EXPECT_EQ(walk_all("west"), "b//");
  EXPECT_EQ(walk([](auto... rest) {
              return rgy_findbystring_entry(kTags, "alpha", nullptr, RGY_ITEM_REGION, "east", rest...);
            }),
            "ac//");
  EXPECT_EQ(walk([](auto... rest) {
              return rgy_findbyattr_entry(kTags, nullptr, nullptr, RGY_ITEM_ATTRIBUTES, "y", nullptr, rest...);
            }),
            "a//");
  EXPECT_EQ(broker.last(KESP_PROC_RGY_GET).uid, CREDMAP_NOBODY);
  // Six walks by now have asked the server about its procedures once, so the answer is kept with
  // the binding.
  EXPECT_EQ(broker.count(KESP_PROC_CLNT_LIST_REGISTER), 1U);

  const auto by_pattern = [](rgy_cursor_t **cursor, auto... rest) {
    // An entry is delivered when one of the patterns fits. Nothing begins with z, so b and c come
    // from the first pattern alone.
    const char *patterns[] = {"[bc]", "z*"};
    return rgy_get_pattern_entry(kTags, nullptr, nullptr, cursor, patterns, 2, rest...);
  };
  EXPECT_EQ(walk(by_pattern), "bc//");
  // Without the procedure on the server the walk ends with a status of its own and writes no
  // message.
  broker.lack(KESP_PROC_RGY_GET_PATTERN);
  EXPECT_EQ(walk(by_pattern), "1007");
  EXPECT_EQ(messages(), "");
}

TEST_F(RegistryEntries, CursorKeepsItsHostAndItsPlaceThroughFailures) {
  for (const char *entry : {"-tag=a;", "-tag=b;"}) registry.put(kTags, entry);
  rgy_cursor_t *cursor = nullptr;
  rgy_svr_entry_t record{};
  int32_t count = 0;
  const auto next = [&](const char *host) {
    const kesp_status_t status = rgy_get_entry_unexpanded(kTags, host, nullptr, &cursor, 1, &record, &count);
    // The text is taken out of the record as it is handed to its owner, so the record does not
    // keep a pointer to released memory.
    return status == TBS_ST_OK ? or_empty(Stored<char>(std::exchange(record.text, nullptr)).get())
                               : std::to_string(status);
  };
  EXPECT_EQ(next("alpha"), "-tag=a;");
  // The cursor belongs to alpha, and naming another host is refused without losing the position. A
  // null host means the one that the cursor already has.
  EXPECT_EQ(next("beta"), "1072");
  // The refused call does not move the cursor: the next one delivers b, which would otherwise be
  // skipped.
  broker.script(KESP_PROC_RGY_GET, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(next(nullptr), "1001");
  EXPECT_EQ(next(nullptr), "-tag=b;");
  EXPECT_EQ(next(nullptr), "");
  EXPECT_EQ(cursor, nullptr);

  EXPECT_EQ(next("nowhere"), "1001");
  EXPECT_THAT(messages(), EndsWith("Error: Trouble contacting registry on host \"nowhere\": not found.\n"));
  rgy_close_cursor(&cursor);
}

TEST_F(RegistryEntries, BadRepliesDeliverNothing) {
  // The first reply has three entries where the walk asked for two, and the fourth has a negative
  // count. In the last one a good entry precedes the malformed one, yet neither is delivered.
  const std::pair<Words, const char *> cases[] = {
      {batch(0, {"-tag=a;", "-tag=b;", "-tag=c;"}), "1001"},
      {ok_reply(RGY_FORM_SINGLE, Words(9), 1, 7, "-tag=a;", 2), "1001"},
      {ok_reply(RGY_FORM_SINGLE, Words(9), 0, 1), "1001"},
      {ok_reply(2, Words(9), -1), "1001"},
      {batch(0, {"-tag=a;", "malformed"}), "1072"},
  };
  for (const auto &[reply, expected] : cases) {
    broker.script(KESP_PROC_RGY_GET, reply);
    EXPECT_EQ(walk_all(), expected);
    // A reply that cannot be decoded is reported twice, by the call and by the contact with the
    // host. A malformed entry yields its status without a message.
    EXPECT_EQ(messages(), expected != std::string("1001")
                              ? ""
                              : "Error: kesp_rgy_get_entry call failed: RPC: Can't decode result\n"
                                "Error: Trouble contacting registry on host \"alpha\": remote call failed.\n");
  }
}

TEST_F(RegistryEntries, LookUpsRemovalsAndRegistrationsPassOverMalformedEntries) {
  using namespace std::string_literals;
  const std::string uuid_item = "-view_uuid="s + kUuidText;
  // Two of the texts lack the final semicolon, and two have a zero byte inside a value or a key,
  // which the s suffix keeps in the string. They are stored first, so a search meets them before
  // the good entry.
  const std::vector<std::string> malformed{"-tag=a;-name=odd", "-tag=a;-name=odd\0;"s, uuid_item,
                                           uuid_item + ";-title\0=x;"s};
  for (const std::string &text : malformed) registry.put(kTags, text);
  registry.put(kTags, "-tag=a;-name=good;");
  EXPECT_EQ(
      walk([](auto... rest) { return rgy_findbystring_entry(kTags, nullptr, nullptr, RGY_ITEM_TAG, "a", rest...); }),
      "1072");
  // A walk reports a malformed entry, but a look-up passes over it. The missing plus sign shows
  // that the odd ones were not counted as further matches.
  EXPECT_EQ(name_of("a"), "good");
  // Two malformed entries carry this identifier, but they do not count as an earlier registration.
  // The removals below take the well-formed entries and leave the malformed ones as they were.
  EXPECT_EQ(rgy_addinfo(kTags, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &kUuid, nullptr, nullptr, nullptr, nullptr,
                        RGY_ITEM_NONE, 0, nullptr),
            TBS_ST_OK);
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "a"), TBS_ST_OK);
  EXPECT_EQ(rgy_remove_by_uuid(kTags, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &kUuid), TBS_ST_OK);
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "a"), TBS_ST_NOT_FOUND);
  EXPECT_EQ(registry.texts(kTags), malformed);
  EXPECT_EQ(messages(), "");
}

TEST_F(RegistryEntries, ObjectIsRegisteredOnceAndLookedUp) {
  const char *attributes[] = {"a", "b=1", "c"};
  const tbs_uuid_t family = uuid_of(0x22);
  EXPECT_EQ(rgy_add_kelb_object(nullptr, &kUuid, "host", "/kelb", &family, 3, attributes), TBS_ST_OK);
  // The identifier decides whether an object is already registered, so a different host name does
  // not help.
  EXPECT_EQ(rgy_add_kelb_object(nullptr, &kUuid, "other", "/kelb", &family, 0, nullptr), TBS_ST_EXISTS);
  EXPECT_THAT(registry.texts(RGY_DB_KELB_OBJECT),
              ElementsAre(std::string("-hostname=host;-local_path=/kelb;-kelb_replica=") + kUuidText +
                          ";-kelb_family=22222222-2222-2222-2222-222222222222;-attributes=a,b=1,c;"));

  constexpr rgy_db_num_t kDb = RGY_DB_KELB_OBJECT;
  char host[16] = "";
  char path[16] = "";
  tbs_uuid_t found[2] = {};
  int multiple = -1;
  // A size of 0 with a null pointer leaves out an output that the caller does not want.
  EXPECT_EQ(rgy_getinfo_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_KELB_REPLICA, &kUuid, 16, host, 16, path, 0, nullptr, 0,
                                nullptr),
            TBS_ST_OK);
  EXPECT_EQ(rgy_getuuid_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_KELB_REPLICA, &kUuid, RGY_ITEM_KELB_FAMILY, &found[0],
                                &multiple),
            TBS_ST_OK);
  EXPECT_EQ(rgy_getuuid_by_string(kDb, nullptr, nullptr, RGY_ITEM_HOSTNAME, "host", RGY_ITEM_KELB_REPLICA, &found[1],
                                  &multiple),
            TBS_ST_OK);
  EXPECT_EQ(words(host, path, found[0], found[1], multiple), words("host", "/kelb", family, kUuid, 0));
  // The entry lacks the item for the last output. The look-up by identifier says so in its status
  // alone, while the one by string below also writes a message.
  EXPECT_EQ(rgy_getinfo_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_KELB_REPLICA, &kUuid, 0, nullptr, 0, nullptr, 0,
                                nullptr, 16, path),
            TBS_ST_NOT_FOUND);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(rgy_getinfo_by_string(kDb, nullptr, nullptr, RGY_ITEM_HOSTNAME, "host", 0, nullptr, 0, nullptr, 16, path),
            TBS_ST_NOT_FOUND);
  EXPECT_EQ(messages(), "Error: Operation \"rgy_getstring_from_entry\" failed: not found.\n");

  // With two entries under one identifier the first one supplies the value, and multiple tells the
  // caller that there are more.
  registry.put(kDb, std::string("-hostname=twin;-kelb_replica=") + kUuidText + ";");
  EXPECT_EQ(rgy_getstring_by_uuid(kDb, nullptr, nullptr, RGY_ITEM_KELB_REPLICA, &kUuid, RGY_ITEM_HOSTNAME, 16, host,
                                  &multiple),
            TBS_ST_OK);
  EXPECT_EQ(words(host, multiple), words("host", 1));
}

TEST_F(RegistryEntries, RegistrationRetriesATakenIdentifierTenTimes) {
  // The first registration uses up 10 refusals and gives up. The second meets the other 9 and
  // succeeds at its tenth try. An attempt fetches a new identifier, which makes 20 requests for
  // one.
  for (int refusals = 0; refusals < 19; ++refusals) broker.script(KESP_PROC_RGY_ADD, refusal(TBS_ST_ID_TAKEN));
  EXPECT_EQ(add_view(), TBS_ST_ID_TAKEN);
  EXPECT_EQ(add_view(), TBS_ST_OK);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_GET_ID), 20U);
  EXPECT_EQ(messages(), "Error: Operation \"rgy_add_entry\" failed: identifier already taken.\n");
  EXPECT_THAT(registry.texts(RGY_DB_VIEW_OBJECT),
              ElementsAre(std::string("-hostname=host;-local_path=/view;-owner=me;-view_uuid=") + kUuidText + ";"));
}

TEST_F(RegistryEntries, RegistrationReportsTheStepThatFailed) {
  // The attributes are joined with a comma: 512 + 1 + 511 = 1024 characters, one above the limit
  // of an item, although both parts fit on their own.
  const std::string half(512, 'a');
  const char *too_long[] = {half.c_str(), half.c_str() + 1};
  EXPECT_EQ(rgy_add_view_object(nullptr, nullptr, &kUuid, "h", "/p", 2, too_long), TBS_ST_INVALID);
  EXPECT_EQ(messages(), "Error: Operation \"rgy_setuuid_in_entry\" failed: invalid value or argument.\n");
  EXPECT_EQ(rgy_add_view_object(nullptr, nullptr, &kUuid, "h;", "/p", 0, nullptr), TBS_ST_INVALID);
  EXPECT_THAT(messages(), HasSubstr("\"rgy_setstring_in_entry\""));
  // A refused identifier comes back as a general failure, while the refusal of the add itself
  // further down keeps its own status.
  broker.script(KESP_PROC_RGY_GET_ID, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(add_view(), TBS_ST_FAILED);
  EXPECT_THAT(messages(),
              EndsWith("access denied.\nError: Operation \"rgy_create_entry\" failed: operation failed.\n"));
  broker.script(KESP_PROC_RGY_ADD, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(add_view(), TBS_ST_NO_ACCESS);
  EXPECT_THAT(registry.texts(RGY_DB_VIEW_OBJECT), IsEmpty());

  // The search for an earlier registration may fail without stopping the new one. The failure is
  // reported, and the object is added.
  broker.script(KESP_PROC_RGY_FINDBYUUID, refusal(TBS_ST_FAILED));
  EXPECT_EQ(add_view(), TBS_ST_OK);
  EXPECT_THAT(messages(), EndsWith("Error: Operation \"rgy_findbyuuid_entry\" failed: operation failed.\n"));
  expect_first_binding_unreferenced();
}

TEST_F(RegistryEntries, EmptyBatchMeansAskAgain) {
  // The first argument of batch is the position to go on from, and 0 ends the walk. The look-up
  // has to go on past the empty batches at 5 and 7: the first hides the answer, and the second
  // hides the further match that the plus sign stands for.
  for (const Words &reply : {batch(5), batch(6, {"-name=first;"}), batch(7), batch(0, {"-name=second;"})}) {
    broker.script(KESP_PROC_RGY_FINDBYSTRING, reply);
  }
  EXPECT_EQ(name_of("a"), "first+");

  for (const Words &reply : {batch(5), batch(0)}) broker.script(KESP_PROC_RGY_FINDBYUUID, reply);
  EXPECT_EQ(add_view(), TBS_ST_OK);

  // The same empty batch at the same position would keep a simple loop busy forever, so it has to
  // end as a failure.
  broker.serve(KESP_PROC_RGY_FINDBYSTRING, batch(5));
  EXPECT_EQ(name_of("b"), "1001");
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "c"), TBS_ST_FAILED);
}

TEST_F(RegistryEntries, WalkThatCirclesThroughEmptyBatchesFails) {
  const auto circle = [](uint32_t first) {
    // The positions alternate between 5 and 6, so comparing with the previous one is not enough.
    // The third reply, 5 after 5 and 6, repeats a position and ends the search, hence 3 requests
    // for each operation.
    return [turn = first](const Request & /*request*/) mutable { return batch(5 + turn++ % 2); };
  };
  broker.serve(KESP_PROC_RGY_FINDBYSTRING, circle(0));
  broker.serve(KESP_PROC_RGY_FINDBYUUID, circle(1));

  EXPECT_EQ(name_of("a"), "1001");
  EXPECT_EQ(broker.count(KESP_PROC_RGY_FINDBYSTRING), 3U);
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "a"), TBS_ST_FAILED);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_FINDBYSTRING), 6U);
  const std::string failed_look_up = "Error: Operation \"rgy_findbystring_entry\" failed: operation failed.\n";
  EXPECT_EQ(messages(), failed_look_up + failed_look_up);

  // The registry has the last word on whether the object is registered.
  EXPECT_EQ(add_view(), TBS_ST_OK);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_FINDBYUUID), 3U);
  EXPECT_EQ(messages(), "Error: Operation \"rgy_findbyuuid_entry\" failed: operation failed.\n");
  EXPECT_THAT(registry.texts(RGY_DB_VIEW_OBJECT), testing::SizeIs(1));
}

TEST_F(RegistryEntries, WalkThatCirclesThroughBatchesWithEntriesFails) {
  // Two positions with entries, then a circle of three that deliver the same entry again and again.
  std::vector<Words> replies{batch(1, {"-tag=a;"}), batch(2, {"-tag=a;"})};
  // The positions run 1, 2, 5, 6, 7, 5. The sixth reply returns to 5, so the circle is found
  // there, after the entries of the first five batches have been removed. That makes 6 searches
  // and 5 removals.
  for (const uint32_t position : {5U, 6U, 7U, 5U, 6U, 7U}) replies.push_back(batch(position, {"-tag=a;"}));
  serve_in_turn(KESP_PROC_RGY_FINDBYSTRING, replies);
  broker.serve(KESP_PROC_RGY_REMOVE, ok_reply());
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "a"), TBS_ST_FAILED);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_FINDBYSTRING), 6U);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_REMOVE), 5U);
  EXPECT_EQ(messages(), "Error: Operation \"rgy_findbystring_entry\" failed: operation failed.\n");
}

TEST_F(RegistryEntries, RemovalWorksInBatchesOfTwenty) {
  // 45 matches are fetched as 20, 20 and 5, which is three requests. The entry with another tag
  // must remain.
  for (int n = 0; n < 45; ++n) registry.put(kTags, std::string("-view_uuid=") + kUuidText + ";");
  registry.put(kTags, "-tag=other;");
  EXPECT_EQ(rgy_remove_by_uuid(kTags, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &kUuid), TBS_ST_OK);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_FINDBYUUID), 3U);
  EXPECT_EQ(rgy_remove_by_uuid(kTags, nullptr, nullptr, RGY_ITEM_VIEW_UUID, &kUuid), TBS_ST_NOT_FOUND);

  // A refused removal makes the whole operation fail, and the entry stays in the registry.
  broker.script(KESP_PROC_RGY_REMOVE, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(rgy_remove_by_string(kTags, nullptr, nullptr, RGY_ITEM_TAG, "other"), TBS_ST_FAILED);
  EXPECT_EQ(messages(),
            "Error: Trouble contacting registry on host \"alpha\": access denied.\n"
            "Error: Operation \"rgy_remove_entry\" failed: operation failed.\n");
  EXPECT_THAT(registry.texts(kTags), ElementsAre("-tag=other;"));
}

TEST_F(RegistryEntries, EveryFailedAllocationEndsCleanly) {
  kesp_status_t status = TBS_ST_OK;
  // The first text does not fit into the space inside a std::string, so storing it needs an
  // allocation that can be made to fail.
  const char *attributes[] = {"one attribute that is too long for a small string", "another"};
  with_each_allocation_failing(
      [&] { status = rgy_add_view_object(nullptr, "me", &kUuid, "host", "/view", 2, attributes); },
      [&](bool failed) {
        // A run without a failed allocation has to succeed. One with a failure may end either way,
        // but the object is registered exactly when the status says so.
        EXPECT_TRUE(failed || status == TBS_ST_OK);
        EXPECT_EQ(registry.texts(RGY_DB_VIEW_OBJECT).size(), status == TBS_ST_OK ? 1U : 0U);
        EXPECT_TRUE(registry_is_unlocked());
        // A registered object has to go before the next round, which would otherwise find it and
        // report that it exists.
        if (status == TBS_ST_OK) rgy_remove_by_string(RGY_DB_VIEW_OBJECT, nullptr, nullptr, RGY_ITEM_OWNER, "me");
      });

  for (const char *entry : {"-tag=a;-name=first;-region=east;", "-tag=a;-name=second;-region=east;"})
    registry.put(kTags, entry);
  std::string name;
  with_each_allocation_failing([&] { name = name_of("a", "east"); },
                               [&](bool failed) {
                                 // A failed allocation may change the result to 1001, but a
                                 // shortened answer such as the name without the plus sign is not
                                 // accepted.
                                 EXPECT_THAT(name, testing::AnyOf("first+", failed ? "1001" : "first+"));
                                 EXPECT_TRUE(registry_is_unlocked());
                                 // The pause makes stored replies too old, so the next round goes
                                 // through the request to the server again instead of being
                                 // answered from the cache.
                                 advance_clock(100);
                               });
  expect_first_binding_unreferenced();
}

TEST_F(RegistryEntries, FaultReleasesTheLockAndTheBinding) {
  ASSERT_EQ(add_view(), TBS_ST_OK);
  // The fault is posted before the look-up and surfaces inside it as an exception. The look-ups
  // that follow need the lock and the slot of the first binding, so they show that unwinding has
  // released both.
  pfm_post(PFM_FAULT_QUIT);
  EXPECT_THROW(name_of("a"), pfm_fault_t);
  expect_first_binding_unreferenced();
}

}  // namespace
}  // namespace dorvik::test
