/*
 * Pins down the words that the registry's requests and replies take on the wire, and the text
 * rules for entries, names and attribute lists. The wire tests hand has_wire_form a coder, a value
 * and the expected words, which are put together from constants for the parts that messages share.
 * The text tests run tables through the library's calls and compare statuses and values, with
 * expand() flattening a list of items into one string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

constexpr kesp_hdr_req_t kRequest{1, 2};
constexpr kesp_hdr_reply_t kOk{9, 0};
const rgy_id_t kId{uuid_of(1), uuid_of(2)};
const Words kIdWords = words(uuid_of(1), uuid_of(2));
// The two header words, followed by the 7 and 3 that the requests on a database carry next.
const Words kDatabase = {1, 2, 7, 3};
// The common start of the requests that walk through entries; each adds its own words behind it,
// so the plain get adds only 20.
const Words kWalk = words(kDatabase, kIdWords, "east", 55);

TEST(RegistryWire, Requests) {
  char *east = text("east");
  char *patterns[] = {text("a*"), text("b")};
  // The braces fill the fields by position, so the words follow the order in which the struct
  // declares them.
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_req_t, {kRequest, 7, 3, kId, east, 55, 20}, words(kWalk, 20)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_findbystring_req_t,
                            {kRequest, 7, 3, kId, east, 55, 20, text("-k"), text("v")}, words(kWalk, 20, "-k", "v")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_findbyuuid_req_t,
                            {kRequest, 7, 3, kId, east, 55, 20, text("-k"), uuid_of(3)},
                            words(kWalk, 20, "-k", uuid_of(3))));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_findbyattr_req_t,
                            {kRequest, 7, 3, kId, east, 55, 20, text("-k"), text("v"), text("w")},
                            words(kWalk, 20, "-k", "v", "w")));
  // The count 2 goes out twice: before the strings as the length of the array, and after them as a
  // field of its own.
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_pattern_req_t, {kRequest, 7, 3, kId, east, 55, patterns, 2, 20},
                            words(kWalk, 2, "a*", "b", 2, 20)));
  // The field says 9 while two strings were sent. Decoding must refuse this, or code that trusts
  // the field would read past the array.
  EXPECT_FALSE(Decoded(xdr_kesp_registry_get_pattern_req_t, words(kWalk, 2, "a*", "b", 9, 20)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_dtm_req_t, {kRequest, 7, 3}, kDatabase));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_add_req_t, {kRequest, 7, 3, kId, text("-k=v;")},
                            words(kDatabase, kIdWords, "-k=v;")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_remove_req_t, {kRequest, 7, 3, kId, 55}, words(kDatabase, kIdWords, 55)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_chk_access_req_t, {kRequest, 7, 3, 500, text("pw")},
                            words(kDatabase, 500, "pw")));
  // From here on the header is followed directly by the request's own fields, without the 7 and 3
  // of kDatabase.
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_db_req_t, {kRequest, 3, 8}, {1, 2, 3, 8}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_clnt_conf_req_t, {kRequest, 4, 5, text("t")}, words(1, 2, 4, 5, "t")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_svr_conf_req_t, {kRequest, 3, 12, text("t")}, words(1, 2, 3, 12, "t")));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_backup_req_t, {kRequest, 3}, {1, 2, 3}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_set_backup_req_t, {kRequest, 3, text("b")}, words(1, 2, 3, "b")));
}

TEST(RegistryWire, Replies) {
  rgy_svr_entry_t entries[] = {{4, text("-a=1;")}, {5, text("")}};
  rgy_db_info_t database{1, text("db"), uuid_of(1), uuid_of(2), 2};
  // The count of 1 decides how much is sent, so the second entry stays out although the array
  // holds it. The count is then repeated after the entries.
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_reply_t, {kOk, 1, kId, 55, entries, 1},
                            words(9, 0, 1, kIdWords, 55, 1, 4, "-a=1;", 1)));
  // A null array with a count of 0 is valid and still sends both counts.
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_registry_get_reply_t, {kOk, 1, kId, 0, nullptr, 0}, words(9, 0, 1, kIdWords, 0, 0, 0)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_reply_t, {kOk, 0, kId, 55, entries, 2},
                            words(9, 0, 0, kIdWords, 55, 2, 4, "-a=1;", 5, "")));
  // With a status other than 0 in the header, the reply ends after the two header words, although
  // the value has a full body.
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_reply_t, {{9, 1002}, 0, kId, 55, entries, 2}, {9, 1002}));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_id_reply_t, {kOk, 6, kId}, words(9, 0, 6, kIdWords)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_dtm_reply_t, {kOk, 6, {kId, uuid_of(3), uuid_of(4)}},
                            words(9, 0, 6, kIdWords, uuid_of(3), uuid_of(4))));
  // Here the count goes out once; the second 1 is the first field of the database itself.
  EXPECT_TRUE(
      has_wire_form(xdr_kesp_registry_get_db_reply_t, {kOk, 6, 1, &database}, words(9, 0, 6, 1, 1, "db", kIdWords, 2)));
  EXPECT_TRUE(has_wire_form(xdr_kesp_registry_get_backup_reply_t, {kOk, text("b")}, words(9, 0, "b")));
}

// The items as "key|value|...", or the status.
std::string expand(const std::string &entry) {
  rgy_flex_entry_t list{};
  const kesp_status_t status = rgy_expand_flex_entry(entry.c_str(), &list);
  std::string items = status == TBS_ST_OK ? "" : std::to_string(status);
  // The loop runs after a failure too, so items left in the list would show up behind the status.
  for (int32_t i = 0; i < list.count; ++i) items += std::string(list.items[i].key) + "|" + list.items[i].value + "|";
  // Success gives an array even when there are no items, as for the empty entry; failure leaves
  // the pointer null.
  EXPECT_EQ(list.items == nullptr, status != TBS_ST_OK);
  rgy_destroy_flex_entry(&list);
  return items;
}

TEST(RegistryText, Expanding) {
  // An item ends at a semicolon that is followed by a dash or by the end of the text, so values
  // may hold semicolons: "-b=3;4;;" gives "3;4;". Only the first equals sign divides, so "-a=x=y;"
  // gives "x=y". A missing last semicolon, a missing equals sign or a lone dash fails the whole
  // entry, even after a good item.
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},
      {"-a=1;-b=;-a=x=y;", "-a|1|-b||-a|x=y|"},
      {"-a=1;2;-b=3;4;;", "-a|1;2|-b|3;4;|"},
      {"-a=1;-b=2", "1072"},
      {"-a=", "1072"},
      {"-a;", "1072"},
      {"-a=1;-", "1072"},
  };
  for (const auto &[entry, expected] : cases) EXPECT_EQ(expand(entry), expected) << entry;
}

TEST(RegistryText, Gathering) {
  // "-k=" and ";" add four characters, so this value makes a text of exactly RGY_MAX_TEXT
  // characters, and one more is refused.
  const std::string longest(RGY_MAX_TEXT - 4, 'x');
  // Gathering is stricter than expanding: it refuses "a;b", while expanding takes "1;2" as a
  // value.
  const std::pair<std::string, kesp_status_t> cases[] = {
      {longest, TBS_ST_OK}, {longest + "x", TBS_ST_FAILED}, {"a;b", TBS_ST_FAILED}, {"a\nb", TBS_ST_FAILED}};
  for (const auto &[value, status] : cases) {
    rgy_item_t item{text("-k"), text(value.c_str())};
    const rgy_flex_entry_t list{1, &item};
    char *gathered = nullptr;
    EXPECT_EQ(rgy_gather_flex_entry(&list, &gathered), status);
    EXPECT_EQ(or_empty(Stored<char>(gathered).get()), status == TBS_ST_OK ? "-k=" + value + ";" : "");
  }
}

// RGY_DB_ALL and item numbers outside the table, such as 40 and -1, give an empty string and not
// null, from which no std::string could be built.
TEST(RegistryText, Names) {
  EXPECT_THAT(
      (std::vector<std::string>{registry_db_name(RGY_DB_DOMAINS), registry_db_name(RGY_DB_ALL), registry_item_name(20),
                                registry_item_name(39), registry_item_name(40), registry_item_name(-1)}),
      ElementsAre("domains", "", "-default_viewsize", "-webdav_url", "", ""));
}

TEST(RegistryText, AttributeValues) {
  // Commas divide the list and the first semicolon ends it, so b in "a=1;b=2" is not found. Blanks
  // before a name or a value are skipped, but one after the value stays, as in "10 ". The name
  // must match up to the equals sign: neither "size =1" nor "sizes=2" counts as size.
  const struct {
    const char *list;
    const char *name;
    kesp_status_t status;
    const char *value;
  } cases[] = {
      {"rw,, size= 10 ,nosuid", "size", TBS_ST_OK, "10 "},
      {"rw,size=10,nosuid", "nosuid", TBS_ST_OK, nullptr},
      {"size=,rw", "size", TBS_ST_OK, nullptr},
      {"a=1;b=2", "a", TBS_ST_OK, "1"},
      {"a=1;b=2", "b", TBS_ST_NOT_FOUND, nullptr},
      {"size =1,sizes=2, ,", "size", TBS_ST_NOT_FOUND, nullptr},
      {"rw", nullptr, TBS_ST_INVALID, nullptr},
  };
  for (const auto &expected : cases) {
    // The call takes a plain char *, so each row gets a fresh copy, which lives until the value
    // has been compared.
    std::string list = expected.list;
    char *value = nullptr;
    EXPECT_EQ(rgy_find_attrval(list.data(), expected.name, &value), expected.status) << expected.list;
    // EXPECT_STREQ takes two nulls as equal, so a name without a value has to give null and not an
    // empty string.
    EXPECT_STREQ(value, expected.value) << expected.list;
  }
}

}  // namespace
}  // namespace dorvik::test
