/*
 * Checks the XDR routines of the scheduler protocol against hand-written word lists. A structure
 * and the words expected for it go to has_wire_form(), from a single schedule up to whole job
 * records, requests and replies, while Decoded() shows which word lists the decoder refuses. The
 * tests share the constants at the top and keep nothing from one to the next.
 */
#include <gtest/gtest.h>
#include <rpc/rpc.h>

#include <cstdint>

#include "sched_procedures.h"
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"
#include "tests/support/fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

// The five numbers all differ, so two fields encoded in the wrong order would change the expected
// words.
constexpr sched_common_sched_t kCommon{{1, 2}, {3, 4, 5}};
const Words kCommonWords = {1, 2, 3, 4, 5};

// A request's header and its handle without credentials.
const Words kPreamble = {0, 0, 0};

TEST(SchedulerWire, Schedules) {
  // Two unions are nested here: the leading 1 selects the monthly form, and the 0 after the 6
  // selects day_number with one word, where a 1 selects ordinal_day with two.
  EXPECT_TRUE(has_wire_form(xdr_sched_schedule_t, {SCHED_MONTHLY, {.monthly = {kCommon, 6, 0, {.day_number = 31}}}},
                            words(1, kCommonWords, 6, 0, 31)));
  EXPECT_TRUE(has_wire_form(xdr_sched_schedule_t,
                            {SCHED_MONTHLY, {.monthly = {kCommon, 6, 1, {.ordinal_day = {5, 9}}}}},
                            words(1, kCommonWords, 6, 1, 5, 9)));
  EXPECT_TRUE(has_wire_form(xdr_sched_schedule_t, {SCHED_WEEKLY, {.weekly = {kCommon, 6, 0x41}}},
                            words(2, kCommonWords, 6, 0x41)));
  EXPECT_TRUE(has_wire_form(xdr_sched_schedule_t, {SCHED_DAILY, {.daily = {kCommon, -6}}}, words(3, kCommonWords, -6)));
  // Both unions refuse an unknown selector: 5 for the schedule, and 2 for the day within a month,
  // even with a word for the day behind it.
  EXPECT_FALSE(Decoded(xdr_sched_schedule_t, {5, 0}));
  EXPECT_FALSE(Decoded(xdr_sched_schedule_t, words(1, kCommonWords, 6, 2, 31)));
}

TEST(SchedulerWire, JobsAndTasks) {
  char *strings[] = {text("a"), nullptr};
  sched_notify_info_t notify{0x12, 1, 1, strings};
  const sched_job_utc_props_t job{{21, -22, 23},
                                  text("n"),
                                  nullptr,
                                  {SCHED_SEQUENTIAL, {.sequential = {9}}},
                                  7,
                                  2,
                                  strings,
                                  60,
                                  1,
                                  1,
                                  &notify,
                                  1,
                                  44,
                                  SCHED_NEXT_RUN_NEVER,
                                  {text("u"), text("s"), text("h"), 31},
                                  {nullptr, nullptr, nullptr, 32},
                                  {text("p"), 33},
                                  {text("q"), 34, 35, 36, text("m")}};
  // An optional string is a 1 and its text, or a single 0 when null, so the array of two reads 2,
  // 1, "a", 0.
  const Words settable = words(1, "n", 0, 4, 9, 7, 2, 1, "a", 0, 60, 1, 1, 0x12, 1, 1, 1, "a");
  EXPECT_TRUE(has_wire_form(xdr_sched_job_utc_props_t, job,
                            words(21, -22, 23, settable, 1, 44, -1, 1, "u", 1, "s", 1, "h", 31, 0, 0, 0, 32, 1, "p", 33,
                                  1, "q", 34, 35, 36, 1, "m")));
  EXPECT_TRUE(has_wire_form(xdr_sched_task_properties_t, {7, text("n"), text("i"), text("/p"), {3, 2, text("id")}},
                            words(7, 1, "n", 1, "i", 1, "/p", 3, "id")));
  // The count claims 0xffffffff strings with no data behind it, and decoding has to fail on that.
  EXPECT_FALSE(Decoded(xdr_sched_notify_info_t, {2, 1, 0xffffffff}));

  sched_job_id_str_t id = "12";
  Words buffer(64);
  XDR xdrs = memory_stream(buffer, XDR_ENCODE);
  EXPECT_TRUE(xdr_sched_job_id_str_t(&xdrs, &id));
  // The identifier travels as its whole array with one word for each character, so "12" fills two
  // of the 64 words and the rest are zero.
  EXPECT_EQ(swapped(buffer), words('1', '2', Words(62)));
}

TEST(SchedulerWire, Requests) {
  sched_h_t handle{.reserved = 5, .auth = {2, "me"}};
  sched_job_t job{9};
  sched_job_h_t job_handle = &job;
  sched_running_job_t run{9, 33};
  tbs_acl_entry_t entry{TBS_ACL_GROUP, 20, 3};
  tbs_acl_t acl{1, &entry};
  EXPECT_TRUE(has_wire_form(xdr_sched_contact_V2_over, {0, &handle, 1}, words(0, 5, "me", 1)));
  EXPECT_TRUE(has_wire_form(xdr_sched_job_delete_V2_over, {0, nullptr, &job_handle, 1}, words(kPreamble, 1, 9, 1)));
  EXPECT_TRUE(has_wire_form(xdr_sched_job_set_properties_V2_over, {}, words(kPreamble, 0, 0)));
  // A run is sent inline as 9 and 33, whereas the job handle above has a 1 in front to say that it
  // is present.
  EXPECT_TRUE(has_wire_form(xdr_sched_rjob_terminate_V2_over, {0, nullptr, &run}, words(kPreamble, 9, 33)));
  EXPECT_TRUE(has_wire_form(xdr_sched_job_lookup_by_name_V2_over, {0, nullptr, text("n")}, words(kPreamble, 1, "n")));
  EXPECT_TRUE(has_wire_form(xdr_sched_task_id_to_name_V2_over, {0, nullptr, 7, 80}, words(kPreamble, 7, 80)));
  EXPECT_TRUE(has_wire_form(xdr_sched_set_acl_V2_over, {0, nullptr, &acl}, words(kPreamble, 1, 1, 2, 20, 3)));
  // The two lists differ in the header word alone: 0x100 is accepted and 0x01 is refused.
  EXPECT_TRUE(Decoded(xdr_sched_get_jobs_V2_over, {0x100, 0, 0}));
  EXPECT_FALSE(Decoded(xdr_sched_get_jobs_V2_over, {0x01, 0, 0}));
}

TEST(SchedulerWire, Replies) {
  uint32_t one = 1;
  strutl_flag_item_t item{"read", 4};
  strutl_flag_item_t *items = &item;
  tbs_acl_generic_map_t map{1, 2, 3, 4};
  // The count goes out first, as a 1 for its pointer and then its value, ahead of the status,
  // which leads the other replies below.
  EXPECT_TRUE(has_wire_form(xdr_sched_get_app_perms_V2_back, {1063, &items, &one, &map},
                            words(1, 1, 1063, 1, 1, "read", 4, 1, 1, 2, 3, 4)));
  EXPECT_TRUE(has_wire_form(xdr_sched_contact_V2_back, {0, &one, nullptr}, {0, 1, 1, 0}));
  EXPECT_TRUE(has_wire_form(xdr_sched_job_create_V2_back, {1072, nullptr, &one}, {1072, 0, 1, 1}));
  EXPECT_TRUE(has_wire_form(xdr_sched_task_id_to_name_V2_back, {0, 6, text("n")}, words(0, 6, 1, "n")));
  EXPECT_TRUE(has_wire_form(xdr_sched_get_tasks_V2_back, {1002}, {1002, 0, 0}));
  // Count and list have to agree: a list without a count, a count of 3 without a list, and a count
  // that the data cannot hold are refused.
  for (const Words &mismatch : {Words{0, 0, 1}, Words{0, 1, 3, 0}, Words{0, 1, 0xffffffff, 1}})
    EXPECT_FALSE(Decoded(xdr_sched_get_tasks_V2_back, mismatch));
}

}  // namespace
}  // namespace dorvik::test
