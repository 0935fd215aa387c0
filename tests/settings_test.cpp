/*
 * Tests the library's settings, whose effective value is looked up through several scopes: the
 * user's profile, a host file, the site registry and a built-in default. value_of() reads that
 * effective value, while the kesp_knoblet_ calls read or write a single scope. The fixture
 * supplies a sandbox for the files and a broker that serves the registry, and replies given to
 * script() are used ahead of the registry's own. The later tests turn to site values, which are
 * text entries in a shared list and are replaced by adding new entries before the old ones are
 * removed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "platform/common/text.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

using Settings = RegistryTest;

constexpr kesp_knob_id_t kCacheSize = KESP_KNOB_VIEW_CACHE_SIZE;
constexpr kesp_knob_id_t kEmail = KESP_KNOB_TV_KELB_NOTIFY_EMAIL;
constexpr rgy_db_num_t kSite = RGY_DB_SITE_CONFIG;

// The effective value of a setting of any type, or "!" and the status.
std::string value_of(kesp_knob_id_t id, const char *rgy_host = nullptr) {
  kesp_knob_type_t type = 0;
  kesp_knob_type(id, &type);
  int32_t number = -1;
  char string[KESP_KNOB_VALUE_SIZE] = "";
  kesp_status_t status = TBS_ST_OK;
  if (type == KESP_KNOB_BOOLEAN) status = kesp_knob_get_boolean(id, rgy_host, &number);
  if (type == KESP_KNOB_INTEGER) status = kesp_knob_get_integer(id, rgy_host, &number);
  if (type == KESP_KNOB_STRING) status = kesp_knob_get_value_spelling(id, rgy_host, sizeof string, string);
  // The mark keeps a status apart from a number: "!1072" is a failure, where "1072" would be a
  // value.
  if (status != TBS_ST_OK) return "!" + std::to_string(status);
  return type == KESP_KNOB_STRING ? string : std::to_string(number);
}

std::string ids_with(kesp_knoblet_kind_t kind) {
  std::string ids;
  kesp_knob_id_t id = 0;
  // The cursor 0 both starts the walk and ends it, so the loop needs no count of the settings.
  for (uint32_t cursor = 0; (cursor = kesp_knob_next_with_knoblet(kind, cursor, &id)) != 0;)
    ids += std::to_string(id) + " ";
  return ids;
}

TEST_F(Settings, EverySettingIsNamedDescribedAndHasADefault) {
  kesp_knob_id_t id = 0;
  int count = 0;
  for (uint32_t cursor = 0; (cursor = kesp_knob_next(cursor, &id)) != 0; ++count) {
    const char *name = nullptr;
    const char *description = nullptr;
    ASSERT_EQ(kesp_knob_name(id, &name), TBS_ST_OK);
    ASSERT_EQ(kesp_knob_description(id, &description), TBS_ST_OK);
    EXPECT_THAT(description, EndsWith("."));
    kesp_knob_id_t named = 0;
    EXPECT_EQ(kesp_knob_id_by_name(name, &named), TBS_ST_OK);
    EXPECT_EQ(named, id);
    // Nothing has been set at this point, so it is the default that has to be readable.
    EXPECT_THAT(value_of(id), Not(StartsWith("!"))) << name;
  }
  EXPECT_EQ(count, 57);
  EXPECT_EQ(messages(), "");

  EXPECT_EQ(ids_with(knoblet_user), "3 4 6 7 55 56 ");
  EXPECT_EQ(ids_with(knoblet_site), "1 2 4 5 6 7 8 ");
  // The walk does not go by number: 15 and 16 come ahead of 11.
  EXPECT_THAT(ids_with(knoblet_host),
              AllOf(StartsWith("1 9 10 15 16 11 12 17 "), EndsWith(" 48 49 53 50 51 52 54 57 ")));
  EXPECT_EQ(ids_with(KESP_KNOBLET_COUNT), "");
  // The name is found although its case differs from the setting's own spelling.
  EXPECT_EQ(kesp_knob_id_by_name("SERVER_GROUP_LIFETIME", &id), TBS_ST_OK);
  EXPECT_EQ(kesp_knob_id_by_name_and_knoblet("view_cache_size", knoblet_site_replication, &id), TBS_ST_NOT_FOUND);
  // This is still the result of the lookup before: one that fails leaves the output alone.
  EXPECT_EQ(id, 57U);
  EXPECT_STREQ(_kesp_knob_kesp_msg_table.texts[90], "tv_max_parallel_host_exports_unix");
}

TEST_F(Settings, RefusalsNameTheirReason) {
  // The limits are probed from just outside, with 511999 below 512000 and 1441 above 1440.
  // 4294967296 is 2 to the power of 32, which no 32-bit integer holds, and it is reported as a
  // value of the wrong type, not as out of range.
  const struct {
    kesp_knob_id_t id;
    kesp_knoblet_kind_t kind;
    const char *text;
    kesp_status_t status;
    const char *message;
  } cases[] = {
      {1, knoblet_host, "500k", TBS_ST_OK, ""},
      {1, knoblet_host, "511999", TBS_ST_INVALID, "Values for view_cache_size must be >= 512000 (was 511999).\n"},
      {12, knoblet_host, "1441", TBS_ST_INVALID,
       "Values for tv_kelb_import_retry_frequency must be >= 0 and <= 1440 (was 1441).\n"},
      {30, knoblet_host, "-1", TBS_ST_INVALID, "Values for zuno_largeinit must be >= 0 (was -1).\n"},
      {1, knoblet_host, "4295967296", TBS_ST_INVALID,
       "\"4295967296\" is an invalid value; view_cache_size expects values of type \"integer\".\n"},
      {2, knoblet_site, "yes", TBS_ST_INVALID,
       "\"yes\" is an invalid value; view_shareable_dos expects values of type \"boolean\".\n"},
      {55, knoblet_user, "", TBS_ST_INVALID,
       "Values for checkout_nmaster_policy must be one of \"-nmaster\" (was \"\").\n"},
      {3, knoblet_user, "-UNRESERVED -reserved", TBS_ST_FAILED, ""},
      {2, knoblet_default, "true", TBS_ST_FAILED,
       "Internal error: attempted to update default knoblet of view_shareable_dos.\n"},
      {2, knoblet_host, "true", TBS_ST_FAILED,
       "Internal error: view_shareable_dos does not have requested knoblet (3).\n"},
      {2, 5, "true", TBS_ST_FAILED, "Internal error: view_shareable_dos has invalid knoblet (5).\n"},
      {58, knoblet_host, "1", TBS_ST_FAILED, "Internal error: knob ID (58) is invalid.\n"},
  };
  for (const auto &expected : cases) {
    EXPECT_EQ(kesp_knoblet_set_value_from_spelling(expected.id, expected.kind, nullptr, expected.text), expected.status)
        << expected.text;
    EXPECT_EQ(messages(), is_empty(expected.message) ? "" : std::string("Error: ") + expected.message);
  }
  // "500k" was stored as 500 * 1024 = 512000, exactly the minimum, and none of the eleven refusals
  // after it has changed that.
  EXPECT_EQ(value_of(kCacheSize), "512000");

  // The range check lets a boolean of 7 pass. The two calls after it use the wrong type for an
  // integer setting and each report it, hence the same message twice.
  EXPECT_EQ(kesp_knob_range_check_integer(KESP_KNOB_VIEW_SHAREABLE_DOS, 7), TBS_ST_OK);
  EXPECT_EQ(kesp_knob_range_check_string(kCacheSize, "x"), TBS_ST_FAILED);
  EXPECT_EQ(kesp_knoblet_set_boolean(kCacheSize, knoblet_host, nullptr, 1), TBS_ST_FAILED);
  const std::string wrong_type = "Error: Internal error: view_cache_size accessed with incorrect type.\n";
  EXPECT_EQ(messages(), wrong_type + wrong_type);
  EXPECT_EQ(kesp_knoblet_unset_value(kCacheSize, knoblet_site_replication, nullptr), TBS_ST_FAILED);
}

TEST_F(Settings, EachScopeWinsOverThoseBelowIt) {
  EXPECT_EQ(value_of(kCacheSize), "4096000");
  EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 600000), TBS_ST_OK);
  // A site value of this setting is kept under two spellings, and one write stores both.
  EXPECT_THAT(registry.texts(kSite), ElementsAre("-default_viewsize=600000;", "-name=view_cache_size;-value=600000;"));
  EXPECT_EQ(value_of(kCacheSize), "600000");
  EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_host, nullptr, 700000), TBS_ST_OK);
  EXPECT_EQ(sandbox.read("host/view_cache_size"), "700000\n");
  EXPECT_EQ(value_of(kCacheSize), "700000");

  int found = 0;
  // Eight bytes hold "600000" and its zero byte. At the end of the test they are too few for
  // "-reserved -unreserved", and the call returns TBS_ST_INVALID.
  char spelling[8];
  // Asks the site scope alone, so it still sees 600000 behind the 700000 of the host.
  EXPECT_EQ(kesp_knoblet_get_value_spelling(kCacheSize, knoblet_site, nullptr, &found, sizeof spelling, spelling),
            TBS_ST_OK);
  EXPECT_EQ(words(found, spelling), words(1, "600000"));
  EXPECT_EQ(adm_host_knoblet_set_install_default(kCacheSize, nullptr), TBS_ST_OK);
  // The first call has taken the host value away, so the second finds no file.
  EXPECT_EQ(adm_host_knoblet_set_install_default(kCacheSize, nullptr), TBS_ST_NO_FILE);
  EXPECT_EQ(kesp_knoblet_unset_value(kCacheSize, knoblet_site, nullptr), TBS_ST_OK);
  int32_t value = -1;
  // A scope without a value is no error: the status is TBS_ST_OK, found becomes 0, and value keeps
  // the -1 it had.
  EXPECT_EQ(kesp_knoblet_get_integer(kCacheSize, knoblet_site, nullptr, &found, &value), TBS_ST_OK);
  EXPECT_EQ(words(found, value), words(0, -1));
  EXPECT_EQ(messages(), "");

  // Only a checkout line counts, and its option has to match as a whole word, so the first profile
  // leaves the default "-reserved". Leading blanks, a tab and further words do no harm. Two
  // checkout lines give both policies, listed in the setting's order and not in the profile's.
  const std::pair<const char *, const char *> profiles[] = {
      {"checkin -unreserved\ncheckout -unreservedx\n", "-reserved"},
      {"\n  checkout\t-unreserved now", "-unreserved"},
      {"checkout -unreserved\ncheckout -reserved\n", "-reserved -unreserved"},
  };
  for (const auto &[profile, expected] : profiles) {
    sandbox.write("profile", profile);
    EXPECT_EQ(value_of(KESP_KNOB_CHECKOUT_RESERVE_POLICY), expected);
  }
  EXPECT_EQ(kesp_knob_get_string(KESP_KNOB_CHECKOUT_RESERVE_POLICY, nullptr, sizeof spelling, spelling),
            TBS_ST_INVALID);
}

TEST_F(Settings, HostFiles) {
  // Only the first line is read. A word that is no number gives 1072 and an empty file 1001, so a
  // damaged file is not covered up by the default.
  const std::pair<const char *, const char *> cases[] = {{"120\n7\n", "120"}, {"many\n", "!1072"}, {"", "!1001"}};
  for (const auto &[contents, expected] : cases) {
    sandbox.write("host/server_group_lifetime", contents);
    EXPECT_EQ(value_of(KESP_KNOB_SERVER_GROUP_LIFETIME), expected);
  }
  const std::string path = sandbox.path("host/server_group_lifetime");
  // Changing the owner needs privileges. Without them the file stays with the current user, so the
  // expected owner depends on what chown() returned.
  const uid_t owner = chown(path.c_str(), 4711, 4711) == 0 ? 4711 : geteuid();
  chmod(path.c_str(), 0640);
  EXPECT_EQ(kesp_knoblet_set_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, knoblet_host, nullptr, 5), TBS_ST_OK);
  // Looked up by path after the write, so it describes whatever file stands there now; owner and
  // mode have to survive the write.
  struct stat replaced = {};
  stat(path.c_str(), &replaced);
  EXPECT_EQ(words(replaced.st_uid, replaced.st_mode & ACCESSPERMS), words(owner, 0640));

  EXPECT_EQ(kesp_knoblet_set_boolean(KESP_KNOB_ZUNO_ACENABLED, knoblet_host, nullptr, 0), TBS_ST_NO_FILE);
  sandbox.write("data/zunoconfig/zuno_acenabled", "False\n");
  EXPECT_EQ(value_of(KESP_KNOB_ZUNO_ACENABLED), "0");
  // The variable names a directory below the usual one. The value in it is read without a final
  // newline.
  setenv("NORVANE_ZUNO_HOST_DIR", "sub", 1);
  sandbox.write("data/zunoconfig/sub/zuno_mnmax", "9");
  EXPECT_EQ(value_of(KESP_KNOB_ZUNO_MNMAX), "9");
}

TEST_F(Settings, RefusedOrFailedWriteKeepsTheOldValue) {
  // The site comes first because a host value hides it: in the other order value_of() could not
  // show what the site holds.
  for (const kesp_knoblet_kind_t kind : {knoblet_site_replication, knoblet_host}) {
    // 1023 characters is the longest value accepted, since one more is refused below. The letter
    // differs between the scopes and shows which of them the value came from.
    const std::string kept(1023, static_cast<char>('a' + kind));
    ASSERT_EQ(kesp_knoblet_set_string(kEmail, kind, nullptr, kept.c_str()), TBS_ST_OK);
    // A semicolon ends a field of a site entry and is refused there. A host file holds its value
    // on one line, so it takes a semicolon but no newline.
    for (const std::string &bad : {kept + "x", std::string("a\nb"), std::string(kind == knoblet_host ? "\n" : "a;b")}) {
      EXPECT_EQ(kesp_knoblet_set_string(kEmail, kind, nullptr, bad.c_str()), TBS_ST_INVALID);
      EXPECT_EQ(value_of(kEmail), kept);
    }
  }

  // The limit on file size holds for the whole process, so the write runs in a child. Two bytes
  // are too few for "a;b". With SIGXFSZ ignored the write fails with EFBIG, where the signal's
  // default action would end the process before the library could return a status.
  EXPECT_TRUE(in_child_process([] {
    const rlimit tiny{2, 2};
    std::signal(SIGXFSZ, SIG_IGN);
    return setrlimit(RLIMIT_FSIZE, &tiny) == 0 &&
           kesp_knoblet_set_string(kEmail, knoblet_host, nullptr, "a;b") == tbs_errno2status(EFBIG);
  }));
  EXPECT_EQ(value_of(kEmail).size(), 1023U);
  // A file left over from the failed write would be counted here as a third entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.path("host")), {}), 2);
}

TEST_F(Settings, SiteWalkPassesOverIncompleteEntriesAndWarnsOfDuplicates) {
  // Only entries with both a name and a value count. The first of them wins, and the second brings
  // the warning.
  for (const char *entry : {"-title=odd;", "-name=tv_site_name;", "-name=tv_site_name;-value=one;", "-value=odd;",
                            "-name=tv_site_name;-value=two;"}) {
    registry.put(kSite, entry);
  }
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "one");
  EXPECT_EQ(messages(), "Warning: Duplicate entries for \"tv_site_name\" detected in site config registry.\n");
  EXPECT_EQ(kesp_knoblet_set_string(KESP_KNOB_TV_SITE_NAME, knoblet_site_replication, nullptr, "new"), TBS_ST_OK);
  // The write has removed both complete entries, the duplicate included, and added the new one at
  // the end. The half entries stay as they were.
  EXPECT_THAT(registry.texts(kSite),
              ElementsAre("-title=odd;", "-name=tv_site_name;", "-value=odd;", "-name=tv_site_name;-value=new;"));
}

TEST_F(Settings, OtherEntriesOfAnyLengthNeitherHideNorBlockASiteValue) {
  const std::string long_value = "-name=other;-value=" + std::string(2000, 'v') + ";";
  const std::string long_name = "-name=" + std::string(1500, 'n') + ";-value=x;";
  const std::string own = "-name=tv_site_name;-value=one;";
  // The setting's own entry stands between long ones, so the walk has to get past a value of 2000
  // characters and a name of 1500 to reach it, and past two more after it.
  for (const std::string &entry : {long_value, long_name, own, long_value, long_name}) registry.put(kSite, entry);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "one");
  EXPECT_EQ(kesp_knoblet_set_string(KESP_KNOB_TV_SITE_NAME, knoblet_site_replication, nullptr, "two"), TBS_ST_OK);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "two");
  EXPECT_THAT(registry.texts(kSite),
              ElementsAre(long_value, long_name, long_value, long_name, "-name=tv_site_name;-value=two;"));
  EXPECT_EQ(messages(), "");

  // The setting's own entry with a value too long for any store is a malformed value, and a write replaces it.
  const std::string too_long(KESP_KNOB_VALUE_SIZE, 'e');
  registry.put(kSite, "-name=tv_kelb_notify_email;-value=" + too_long + ";");
  EXPECT_EQ(value_of(kEmail), "!1072");
  EXPECT_EQ(messages(), "Error: \"" + too_long +
                            "\" is an invalid value; tv_kelb_notify_email expects values of type " + "\"string\".\n");
  EXPECT_EQ(kesp_knoblet_set_string(kEmail, knoblet_site_replication, nullptr, "a@b"), TBS_ST_OK);
  EXPECT_EQ(value_of(kEmail), "a@b");
  // The number is still six: the five entries from before and the one that replaced the overlong
  // value.
  EXPECT_EQ(registry.texts(kSite).size(), 6U);
}

TEST_F(Settings, MalformedEntriesOfOtherToolsAreNeitherReadNorTouched) {
  using namespace std::string_literals;
  // The suffix s keeps the zero bytes inside the last two strings. A plain literal would stop at
  // the first of them, which would make the fourth entry empty.
  const std::vector<std::string> malformed{"hello", "-name=view_cache_size", ";", "\0-name=view_cache_size;-value=1;"s,
                                           "-name=view_cache_size;-value=600000\0;"s};
  for (const std::string &text : malformed) registry.put(kSite, text);
  EXPECT_EQ(value_of(kCacheSize), "4096000");
  EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 700000), TBS_ST_OK);
  EXPECT_EQ(value_of(kCacheSize), "700000");
  // Two more than before, since this setting is stored under two spellings; unsetting it has to
  // take away exactly those.
  EXPECT_EQ(registry.texts(kSite).size(), malformed.size() + 2);
  EXPECT_EQ(kesp_knoblet_unset_value(kCacheSize, knoblet_site, nullptr), TBS_ST_OK);
  EXPECT_EQ(registry.texts(kSite), malformed);
  EXPECT_EQ(messages(), "");
}

TEST_F(Settings, SiteWriteWhoseWalkFailsPartWayRemovesNothing) {
  registry.put(kSite, "-name=tv_site_name;-value=one;");
  // The walk gets the old entry and then a refusal. Once these replies are used up the registry
  // answers again, so the last read sees what is really stored.
  broker.script(KESP_PROC_RGY_GET, batch(1, {"-name=tv_site_name;-value=one;"}));
  broker.script(KESP_PROC_RGY_GET, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(kesp_knoblet_set_string(KESP_KNOB_TV_SITE_NAME, knoblet_site_replication, nullptr, "two"), TBS_ST_FAILED);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_REMOVE), 0U);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "one");

  // A registry that leads the walk round in circles.
  broker.script(KESP_PROC_RGY_GET, batch(1, {"-name=tv_site_name;-value=one;"}));
  // Position 5 comes back after 6, and a walk that did not notice would go on past the scripted
  // replies.
  for (const uint32_t position : {5U, 6U, 5U}) broker.script(KESP_PROC_RGY_GET, batch(position));
  EXPECT_EQ(kesp_knoblet_set_string(KESP_KNOB_TV_SITE_NAME, knoblet_site_replication, nullptr, "two"), TBS_ST_FAILED);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_REMOVE), 0U);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "one");
}

TEST_F(Settings, SiteWalkThatCirclesFailsWhateverItsBatchesHold) {
  const std::string own = "-name=tv_site_name;-value=one;";
  // A circle of three positions, each with the same entry of another setting.
  std::vector<Words> circle;
  // There are more replies than a correct walk needs. The repeat shows at the fourth, a 5 after 5,
  // 6 and 7, and the count of 4 proves that no fifth was asked for.
  for (const uint32_t position : {5U, 6U, 7U, 5U, 6U, 7U}) circle.push_back(batch(position, {"-name=other;-value=x;"}));
  serve_in_turn(KESP_PROC_RGY_GET, circle);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "!1001");
  EXPECT_EQ(broker.count(KESP_PROC_RGY_GET), 4U);

  // After the setting's own entry, the read has its value, and a write touches nothing.
  circle.insert(circle.begin(), batch(1, {own}));
  serve_in_turn(KESP_PROC_RGY_GET, circle);
  EXPECT_EQ(value_of(KESP_KNOB_TV_SITE_NAME), "one");
  serve_in_turn(KESP_PROC_RGY_GET, circle);
  EXPECT_EQ(kesp_knoblet_set_string(KESP_KNOB_TV_SITE_NAME, knoblet_site_replication, nullptr, "two"), TBS_ST_FAILED);
  EXPECT_EQ(words(broker.count(KESP_PROC_RGY_GET_ID), broker.count(KESP_PROC_RGY_REMOVE)), words(0, 0));
  EXPECT_EQ(messages(), "");
}

TEST_F(Settings, SiteWriteThatFailsAfterItsWalkLeavesTheSettingAValue) {
  const std::string old_legacy = "-default_viewsize=600000;";
  const std::string old_named = "-name=view_cache_size;-value=600000;";
  const std::string new_legacy = "-default_viewsize=700000;";
  const std::string new_named = "-name=view_cache_size;-value=700000;";
  // A write gets its identifiers, adds both new entries, then removes the old ones in turn, so an
  // old or a new value is there at each point of failure. The entries left show how far it came. A
  // refused add passes the broker's status on, while a refused identifier or removal becomes
  // TBS_ST_FAILED. The extra argument 1 lets one call through and hits the second. When a reply is
  // lost, the change has been made although the caller sees a failure.
  const struct {
    const char *fault;
    std::function<void()> inject;
    kesp_status_t status;
    std::vector<std::string> left;
  } cases[] = {
      {"identifier refused",
       [&] { broker.script(KESP_PROC_RGY_GET_ID, refusal(TBS_ST_NO_ACCESS)); },
       TBS_ST_FAILED,
       {old_legacy, old_named}},
      {"first add refused",
       [&] { broker.script(KESP_PROC_RGY_ADD, refusal(TBS_ST_NO_ACCESS)); },
       TBS_ST_NO_ACCESS,
       {old_legacy, old_named}},
      {"second add failed",
       [&] { broker.script(KESP_PROC_RGY_ADD, refusal(TBS_ST_FAILED), 1); },
       TBS_ST_FAILED,
       {old_legacy, old_named, new_legacy}},
      {"first removal refused",
       [&] { broker.script(KESP_PROC_RGY_REMOVE, refusal(TBS_ST_NO_ACCESS)); },
       TBS_ST_FAILED,
       {old_legacy, old_named, new_legacy, new_named}},
      {"second removal's reply lost",
       [&] { broker.lose_reply(KESP_PROC_RGY_REMOVE, 1); },
       TBS_ST_FAILED,
       {new_legacy, new_named}},
      {"first add's reply lost",
       [&] { broker.lose_reply(KESP_PROC_RGY_ADD); },
       TBS_ST_FAILED,
       {old_legacy, old_named, new_legacy}},
      {"second add's reply lost",
       [&] { broker.lose_reply(KESP_PROC_RGY_ADD, 1); },
       TBS_ST_FAILED,
       {old_legacy, old_named, new_legacy, new_named}},
      // Last: the broker stays silent from then on.
      {"add unanswered", [&] { broker.stay_silent(KESP_PROC_RGY_ADD); }, TBS_ST_FAILED, {old_legacy, old_named}},
  };
  for (const auto &[fault, inject, status, left] : cases) {
    // Also clears up after the case before: whatever mix of entries it left is replaced by the two
    // old ones.
    ASSERT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 600000), TBS_ST_OK);
    // Comes after the first write, so that the fault hits the second one.
    inject();
    EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 700000), status) << fault;
    EXPECT_THAT(messages(), HasSubstr("Error: ")) << fault;
    EXPECT_EQ(registry.texts(kSite), left) << fault;
    // The registry adds at the end, so the old value stays first for as long as any entry of it does.
    EXPECT_EQ(value_of(kCacheSize), left.front() == new_legacy ? "700000" : "600000") << fault;
    // Reading can warn of duplicates while old and new entries stand side by side. That text is
    // dropped here, before the next case looks at its own messages.
    messages();
  }
}

TEST_F(Settings, SiteFailureIsNeverTakenForAbsence) {
  EXPECT_EQ(value_of(kCacheSize, "nowhere"), "!1001");
  EXPECT_EQ(kesp_knoblet_unset_value(kCacheSize, knoblet_site, "nowhere"), TBS_ST_FAILED);
  // If the broker's "not found" were taken to mean that the setting is absent, the default would
  // come back here instead of an error.
  broker.script(KESP_PROC_RGY_GET, refusal(TBS_ST_NOT_FOUND));
  EXPECT_EQ(value_of(kCacheSize), "!1001");

  // Eleven refusals meet ten attempts: the write gives up after the tenth, and the one left over
  // hits the next write, which gets past it by trying again.
  for (int refusals = 0; refusals < 11; ++refusals) broker.script(KESP_PROC_RGY_ADD, refusal(TBS_ST_ID_TAKEN));
  EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 600000), TBS_ST_ID_TAKEN);
  EXPECT_EQ(broker.count(KESP_PROC_RGY_ADD), 10U);
  EXPECT_EQ(kesp_knoblet_set_integer(kCacheSize, knoblet_site, nullptr, 600000), TBS_ST_OK);
  EXPECT_EQ(registry.texts(kSite).size(), 2U);
}

}  // namespace
}  // namespace dorvik::test
