#include "poolmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "platform/common/scope.h"
#include "stg.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

class Poolmap : public LibraryTest {
 protected:
  kesp_status_t parse(const std::string &map, int check = 1) {
    return poolmap_crack_mapstring_and_check(map.c_str(), area.get(), check, &count, &prefixes, &targets);
  }

  // The translation, or the status.
  std::string translated(decltype(poolmap_translate_pathname) translate, const std::string &name,
                         size_t size = 64) const {
    std::vector<char> result(size, 'x');
    const kesp_status_t status = translate(name.c_str(), count, prefixes, targets, size, result.data());
    return status == TBS_ST_OK ? result.data() : std::to_string(status);
  }

  std::unique_ptr<stg_area_t, ReleaseWith<stg_area_delete>> area{stg_area_create()};
  int32_t count = -1;
  poolmap_entry_t *prefixes = nullptr;
  poolmap_entry_t *targets = nullptr;
};

TEST_F(Poolmap, Parsing) {
  const std::pair<const char *, const char *> refusals[] = {
      {"/a/=/b/|x", "option \"x\""}, {"/a=/b/", "prefix \"/a\""}, {"=/b/", "prefix \"\""}, {"/a/=/b", "target \"/b\""}};
  for (const auto &[map, complaint] : refusals) {
    EXPECT_EQ(parse(map), TBS_ST_INVALID);
    EXPECT_EQ(messages(), std::string("Error: Invalid KELB pool mapping ") + complaint + ".\n");
  }
  with_each_allocation_failing([&] { parse("||"); }, [&](bool failed) { EXPECT_EQ(count, failed ? -1 : 0); });

  char options[] = "rw,poolmap=|/a/=/b/||/cc/=/d/=/e/,soft";
  ASSERT_EQ(poolmap_crack_mntopts(options, area.get(), &count, &prefixes, &targets), TBS_ST_OK);
  EXPECT_EQ(words(count, prefixes[1].entry_text, prefixes[1].entry_length, prefixes[1].entry_size,
                  targets[0].entry_text, targets[1].entry_text),
            words(2, "/cc/", 4, 5, "/b/", "/d/=/e/"));
  char without[] = "rw,poolmap";
  EXPECT_EQ(poolmap_crack_mntopts(without, area.get(), &count, &prefixes, &targets), TBS_ST_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(Poolmap, PathTakesTheFirstMatchAndPoolEveryMatch) {
  const std::string deep = "/" + std::string(2000, 'd') + "/";
  ASSERT_EQ(parse(deep + "=/deep/|/a/=/b/|/b/=/c/|/bare/=/no_slash", 0), TBS_ST_OK);
  EXPECT_EQ(translated(poolmap_translate_pathname, "/a/file"), "/b/file");
  EXPECT_EQ(translated(poolmap_translate_pathname, "/a/file", 7), "1084");
  EXPECT_EQ(translated(poolmap_translate_pathname, deep + "x"), "/deep/x");
  EXPECT_EQ(translated(poolmap_translate_pathname, "/a"), "");

  EXPECT_EQ(translated(poolmap_translate_poolname, "/a"), "/c");
  EXPECT_EQ(translated(poolmap_translate_poolname, "/a/"), "");
  EXPECT_EQ(translated(poolmap_translate_poolname, "/bare"), "/no_slash");
  EXPECT_EQ(translated(poolmap_translate_poolname, "/a", 3), "1084");
  EXPECT_EQ(translated(poolmap_translate_poolname, "/bare", 8), "1084");
  EXPECT_THAT(messages(), StartsWith("Error: Internal error in poolmap"));

  targets[2].entry_text = text("");
  EXPECT_EQ(translated(poolmap_translate_poolname, "/b"), "1001");
  EXPECT_EQ(messages(),
            "Error: Invalid KELB pool path translation \"\".\nA translation must end with the pathname separator.\n");
}

}  // namespace
}  // namespace dorvik::test
