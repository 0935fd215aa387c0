// The version line, the message tables and the per-thread block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "kesp_base.h"
#include "tbs_version_id.h"
#include "tests/support/fixture.h"
#include "tls_impl.h"

namespace dorvik::test {
namespace {

using Identity = LibraryTest;

TEST_F(Identity, VersionLineAndNotice) {
  char line[LIBDORVIKXDR_VERID_SIZE];
  libdorvikxdr_sprintf_verid(line);
  // The name is followed by 22 spaces, the version in digits and dots, and a date in the layout of
  // ctime, in brackets.
  EXPECT_THAT(line, testing::MatchesRegex("libdorvikxdr {22}[0-9.]+ \\(... ... .. ..:..:.. ....\\)\n"));
  libdorvikxdr_print_verid();
  EXPECT_EQ(messages(), line);

  const char *const *notice = libdorvikxdr_copyright_array();
  // The notice is a box of nine lines, each 73 characters wide, and a null pointer ends the array.
  EXPECT_EQ(notice[0], "|" + std::string(72, '-'));
  for (int i = 1; i < 8; ++i) EXPECT_THAT(notice[i], testing::MatchesRegex("\\| .{70}\\|"));
  EXPECT_EQ(notice[8], std::string(72, '-') + "|");
  EXPECT_EQ(notice[9], nullptr);
}

TEST_F(Identity, MessageTablesKeepTheirCatalogueNumbers) {
  // The maps tie a position in a table to its catalogue number. Numbers have gaps, so position and
  // number drift apart: in the first table position 7 is 17 and position 8 is 20, which leaves out
  // 18 and 19. A message added in the wrong place shifts the pinned pairs after it.
  const struct {
    const kesp_msg_table_t &table;
    const char *subsystem;
    int facility_number;
    int count;
    std::map<int, int> numbers;
  } cases[] = {
      {_kesp_kesp_msg_table,
       "xdr/kesp",
       64,
       133,
       {{0, 10},
        {7, 17},
        {8, 20},
        {11, 25},
        {12, 27},
        {25, 41},
        {32, 49},
        {58, 76},
        {95, 113},
        {96, 116},
        {103, 126},
        {108, 132},
        {110, 135},
        {126, 151},
        {127, 154}}},
      {_bldsvr_kesp_msg_table, "BLDSVR", 68, 36, {{0, 2}, {35, 37}}},
      {_clnt_list_kesp_msg_table, "clnt_list", 71, 26, {{0, 1}, {25, 26}}},
      {_registry_kesp_msg_table, "registry", 51, 100, {{76, 77}, {77, 79}, {99, 101}}},
      {_kesp_knob_kesp_msg_table, "kesp/knob", 83, 138, {{131, 132}, {132, 137}, {137, 142}}},
      {_clnt_timezone_kesp_msg_table, "clnt_timezone", 73, 14, {{13, 14}}},
      {_poolmap_kesp_msg_table, "poolmap", 69, 6, {{5, 6}}},
      {_sched_kesp_msg_table, "scheduler", 1, 151, {{150, 151}}},
  };
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.subsystem);
    EXPECT_STREQ(expected.table.facility, "kesp_lib");
    EXPECT_STREQ(expected.table.subsystem, expected.subsystem);
    EXPECT_EQ(expected.table.facility_number, expected.facility_number);
    // A wrong count ends the test here, before the positions below could reach past the end of a
    // shorter table.
    ASSERT_EQ(expected.table.count, expected.count);
    for (const auto &[index, number] : expected.numbers) EXPECT_EQ(expected.table.numbers[index], number) << index;
  }
  EXPECT_STREQ(_kesp_kesp_msg_table.texts[0], "");
}

TEST_F(Identity, EachThreadHasItsOwnBlock) {
  EXPECT_EQ(kesp_initialized(), 0);
  kesp_tls_block_t *mine = kesp_tls_get();
  EXPECT_EQ(kesp_tls_get(), mine);
  // The async policy forces a second thread. A deferred call would run on this thread inside get()
  // and return the same block.
  EXPECT_NE(std::async(std::launch::async, kesp_tls_get).get(), mine);
  EXPECT_EQ(kesp_initialized(), 1);
}

}  // namespace
}  // namespace dorvik::test
