// Every pointer argument of the settings, host-service and scheduler operations, given null.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rpc/rpc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clnt_list.h"
#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "poolmap.h"
#include "sched_c_clnt.h"
#include "sched_clnt.h"
#include "sched_procedures.h"
#include "sched_utl.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/memory_registry.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using testing::Eq;
using testing::Matcher;

// What a call gave, as text: a status or a number, a text, or whether a pointer is null.
template <class T>
std::string gave(T result) {
  // The order of these branches matters: a char pointer is a pointer too, so the test for text has
  // to come before the one for pointers, or a host name would read as "not null" instead of
  // "alpha". Null is caught first, because building a std::string from a null pointer is
  // undefined.
  if constexpr (std::is_convertible_v<T, const char *>) {
    return result != nullptr ? std::string(result) : "null";
  } else if constexpr (std::is_pointer_v<T>) {
    // An address differs from run to run, so the text says just whether there is one, which a row
    // can compare with a fixed string.
    return result != nullptr ? "not null" : "null";
  } else {
    // Statuses, flags, counts and plain enums such as RPC_FAILED come here as numbers. A bool does
    // too, so a comparison that is false reads "0".
    return std::to_string(result);
  }
}

// What a call gave, then what it left in its outputs: in this order.
template <class Outputs>
std::string then(const std::string &outcome, Outputs outputs) {
  // The outcome arrives as finished text, while the outputs arrive as a callable that is run here.
  // The operation has therefore returned before its outputs are read. Passing the outputs as text
  // would lose that, since C++ does not fix the order in which arguments are evaluated.
  return outcome + " " + outputs();
}

// For the operations that return nothing.
template <class Call>
std::string returns_nothing(Call call) {
  // Coming back from the call at all is the result. The empty text gives the row something to
  // compare, while its printed text and requests are still checked as for other rows.
  call();
  return "";
}

// Alpha serves the registry and a scheduler; so does this host's own broker, for the null host.
class MissingServiceArguments : public LibraryTest {
 protected:
  // The members below are initialized before this body runs, so the brokers and the scheduler
  // exist by the time the handle is asked for. The expectation is a non-fatal one because
  // ASSERT_EQ returns from its function, which a constructor does not allow.
  MissingServiceArguments() {
    // This makes alpha the registry host for calls that name none, such as the last row of the
    // settings table, which passes a null host and still gets a value.
    sandbox.write("host/rgy_hosts.conf", "alpha\n");
    EXPECT_EQ(sched_get_handle("alpha", &handle), TBS_ST_OK);
  }
  // A destructor's body runs before the members are destroyed, so the handle is released while the
  // scheduler objects are still there. If the constructor got no handle, this passes the place of
  // a null one, which the client accepts.
  ~MissingServiceArguments() override { sched_free_handle(&handle); }

  // One call with a null argument: what it gives, what it prints, and whether it sends any request.
  struct Row {
    // The label is printed with a failure and has no other effect, so it need not be unique.
    std::string given;
    // The call is stored and not made while the table is built, so rows run in table order and
    // each sees the state that the rows before it left.
    std::function<std::string()> call;
    std::string gives;
    // The default demands silence. A row that expects a message has to say so.
    Matcher<std::string> prints = Eq("");
    // By default a null argument must be refused before anything goes out. A row that does reach a
    // broker sets this to true, and then having sent nothing is a failure.
    bool sends = false;
  };

  // Runs the rows in order against the shared fixture. The expectations are non-fatal, so one bad
  // row does not hide those after it.
  void check(const std::vector<Row> &rows) {
    // The result is dropped on purpose: text printed before the table must not be counted against
    // its first row.
    messages();
    for (const Row &row : rows) {
      // Taken before the call, since the request lists span the whole test and not one row. Only
      // growth is checked, so a row that sends two requests passes just like one that sends one.
      const size_t before = requests();
      // The operation runs inside this expectation. The two checks below look at what it printed
      // and sent, so they have to stay after it.
      EXPECT_EQ(row.call(), row.gives) << row.given;
      EXPECT_THAT(messages(), row.prints) << row.given;
      EXPECT_EQ(requests() > before, row.sends) << row.given;
    }
  }

  // Both brokers are counted, so a request shows up whether the operation went to alpha or, for a
  // null host, to this host's own broker.
  size_t requests() const { return alpha.requests().size() + local.requests().size(); }

  // Declaration order is initialization order: each broker has to come before the registry or
  // scheduler that is built on it. The members are references, so this class does not own the
  // brokers.
  TestBroker &alpha = start_broker();
  TestRegistry registry{alpha};
  TestScheduler scheduler{alpha};
  TestBroker &local = start_broker("127.0.0.1");
  TestScheduler local_scheduler{local};
  // Starts as null so that the destructor has a defined value to release even if the constructor's
  // call fails.
  sched_h_t *handle = nullptr;
};

// Each output has a known value beforehand, and nearly every row reports all five after its call.
// A refusal must therefore leave alone not just the output under test but the others too.
TEST_F(MissingServiceArguments, Settings) {
  constexpr kesp_knob_id_t kInteger = KESP_KNOB_VIEW_CACHE_SIZE;
  constexpr kesp_knob_id_t kBoolean = KESP_KNOB_VIEW_SHAREABLE_DOS;
  constexpr kesp_knob_id_t kString = KESP_KNOB_TV_SITE_NAME;
  constexpr kesp_knoblet_kind_t kSite = knoblet_site;
  constexpr kesp_knoblet_kind_t kSiteReplication = knoblet_site_replication;
  // The starting values are ones a successful call would be unlikely to leave, so a write shows.
  // 99 is used for the id and 5 for the flags and the number, because 0 and 1 are ordinary
  // answers.
  kesp_knob_id_t id = 99;
  int found = 5;
  int truth = 5;
  int32_t number = 5;
  char buffer[8] = "x";
  const std::string untouched = " 99 5 5 5 x";
  // The variables are captured by reference and read when this is run, so the text shows their
  // state after the call and not when the table was built.
  const auto outputs = [&] {
    return " " + std::to_string(id) + " " + std::to_string(found) + " " + std::to_string(truth) + " " +
           std::to_string(number) + " " + buffer;
  };
  // The status is a parameter, so the operation has finished before this body reads the outputs.
  const auto refused = [&](kesp_status_t status) { return gave(status) + outputs(); };
  // The common expectation: the refusing status followed by the unchanged outputs, " 99 5 5 5 x".
  const std::string refusal = gave(TBS_ST_INVALID) + untouched;

  // The rows share the outputs, so the one successful write has to come last: it changes the
  // number from 5 to 4096000, after which no later row could match the common refusal text. The
  // two walks return a plain 0 for "nothing more" and not a status, so they use gave alone.
  check({
      {"name", [&] { return refused(kesp_knob_name(kInteger, nullptr)); }, refusal},
      {"name of a bad id", [&] { return refused(kesp_knob_name(58, nullptr)); }, refusal},
      {"description", [&] { return refused(kesp_knob_description(kInteger, nullptr)); }, refusal},
      {"type", [&] { return refused(kesp_knob_type(kInteger, nullptr)); }, refusal},
      {"name to id: name", [&] { return refused(kesp_knob_id_by_name(nullptr, &id)); }, refusal},
      {"name to id: id", [&] { return refused(kesp_knob_id_by_name("view_cache_size", nullptr)); }, refusal},
      {"name and scope to id: name", [&] { return refused(kesp_knob_id_by_name_and_knoblet(nullptr, kSite, &id)); },
       refusal},
      {"name and scope to id: id",
       [&] { return refused(kesp_knob_id_by_name_and_knoblet("view_cache_size", kSite, nullptr)); }, refusal},
      {"walk: id", [&] { return gave(kesp_knob_next(0, nullptr)); }, "0"},
      {"walk of a scope: id", [&] { return gave(kesp_knob_next_with_knoblet(kSite, 0, nullptr)); }, "0"},
      {"string check: value", [&] { return refused(kesp_knob_range_check_string(kString, nullptr)); }, refusal},
      {"boolean: value", [&] { return refused(kesp_knob_get_boolean(kBoolean, nullptr, nullptr)); }, refusal},
      {"integer: value", [&] { return refused(kesp_knob_get_integer(kInteger, "alpha", nullptr)); }, refusal},
      {"string: buffer", [&] { return refused(kesp_knob_get_string(kString, nullptr, 8, nullptr)); }, refusal},
      {"spelling: buffer", [&] { return refused(kesp_knob_get_value_spelling(kString, nullptr, 8, nullptr)); },
       refusal},
      {"scope's boolean: found",
       [&] { return refused(kesp_knoblet_get_boolean(kBoolean, kSite, nullptr, nullptr, &truth)); }, refusal},
      {"scope's boolean: value",
       [&] { return refused(kesp_knoblet_get_boolean(kBoolean, kSite, nullptr, &found, nullptr)); }, refusal},
      {"scope's integer: found",
       [&] { return refused(kesp_knoblet_get_integer(kInteger, kSite, nullptr, nullptr, &number)); }, refusal},
      {"scope's integer: value",
       [&] { return refused(kesp_knoblet_get_integer(kInteger, kSite, nullptr, &found, nullptr)); }, refusal},
      {"scope's string: found",
       [&] { return refused(kesp_knoblet_get_string(kString, kSiteReplication, nullptr, nullptr, 8, buffer)); },
       refusal},
      {"scope's string: buffer",
       [&] { return refused(kesp_knoblet_get_string(kString, kSiteReplication, nullptr, &found, 8, nullptr)); },
       refusal},
      {"scope's spelling: found",
       [&] { return refused(kesp_knoblet_get_value_spelling(kInteger, kSite, nullptr, nullptr, 8, buffer)); }, refusal},
      {"scope's spelling: buffer",
       [&] { return refused(kesp_knoblet_get_value_spelling(kInteger, kSite, nullptr, &found, 8, nullptr)); }, refusal},
      {"set string: value",
       [&] { return refused(kesp_knoblet_set_string(kString, kSiteReplication, nullptr, nullptr)); }, refusal},
      {"set from spelling: text",
       [&] { return refused(kesp_knoblet_set_value_from_spelling(kInteger, kSite, nullptr, nullptr)); }, refusal},
      {"installation default: value, never written",
       [&] {
         // Two calls share this row. The second runs as the outputs of then, so it follows the
         // first. Both give 1002 and not the refusal the other rows expect.
         return then(gave(adm_host_knoblet_get_install_default_boolean(kBoolean, nullptr)),
                     [] { return gave(adm_host_knoblet_get_install_default_integer(kInteger, nullptr)); });
       },
       "1002 1002"},
      {"registry host: the default one", [&] { return refused(kesp_knob_get_integer(kInteger, nullptr, &number)); },
       "0 99 5 5 4096000 x", Eq(""), true},
  });
}

// The other arguments of each row are valid ones, so the null is the only ground for a refusal.
// Results differ in kind: some operations give a status, the header writer gives -1, and the entry
// writer gives nothing.
TEST_F(MissingServiceArguments, HostRecordAndClientLists) {
  clnt_entry_t entry{.address = make_address("10.1.2.3", 0)};
  // The row that asks about this host expects "0 0": the second 0 replaces this 5, which shows the
  // output was really written.
  int32_t hetero = 5;
  // A new temporary file is empty and positioned at 0, which is what the row with a null entry
  // relies on.
  const File stream(std::tmpfile());
  // The old content is there to be lost: a writer that opened the file before checking its entries
  // would truncate it, and the row would not read "old" back.
  const std::string path = sandbox.write("clients", "old\n");

  check({
      {"local record", [] { return gave(clnt_list_get_local_hostinfo(nullptr)); }, "1072"},
      {"family test: result", [] { return gave(kesp_is_hetero_server("alpha", nullptr)); }, "1072"},
      {"family test: host, this one",
       [&] { return then(gave(kesp_is_hetero_server(nullptr, &hetero)), [&] { return gave(hetero); }); }, "0 0"},
      {"header: stream", [] { return gave(clnt_list_write_header(nullptr)); }, "-1"},
      {"entry: stream", [&] { return returns_nothing([&] { clnt_list_write_entry(nullptr, &entry); }); }, ""},
      {"entry: entry",
       [&] {
         // There is no status to look at, so the stream's position stands in for one. Any byte
         // written would move it past 0.
         clnt_list_write_entry(stream.get(), nullptr);
         return gave(std::ftell(stream.get()));
       },
       "0"},
      {"file: path", [&] { return gave(clnt_list_write_file(nullptr, 1, &entry)); }, "1072"},
      {"file: entries",
       [&] {
         // The file is read back only after the refused write has returned, so the text covers
         // both the status and the unharmed content.
         return then(gave(clnt_list_write_file(path.c_str(), 1, nullptr)), [&] { return sandbox.read("clients"); });
       },
       "1072 old\n"},
  });
}

// Two stages: first the crackers are given nulls and must produce nothing, then one real map is
// cracked and its arrays serve as the valid arguments for the translators.
TEST_F(MissingServiceArguments, PoolMaps) {
  // The area is released through its own delete function when the test ends. The prefixes and
  // targets are cracked with it, so it has to outlive their use in the second stage.
  std::unique_ptr<stg_area_t, ReleaseWith<stg_area_delete>> area{stg_area_create()};
  // -1 is no possible count, so a cracker that cleared it to 0 before refusing would be noticed.
  int32_t count = -1;
  poolmap_entry_t *prefixes = nullptr;
  poolmap_entry_t *targets = nullptr;
  using Cracker = std::function<kesp_status_t(char *, stg_area_t *, int32_t *, poolmap_entry_t **, poolmap_entry_t **)>;
  // Three operations brought to one signature, each with a text it would accept, so a single loop
  // can put the null in each place.
  const std::pair<std::string, Cracker> crackers[] = {
      {"/a/=/b/",
       [](char *map, stg_area_t *in, int32_t *entries, poolmap_entry_t **from, poolmap_entry_t **to) {
         // This operation has one more argument than the others. Fixing it at 1 here keeps the
         // numbering of the places the same for all three: 0 is the text, 1 the area, 2 the count,
         // 3 the prefixes and 4 the targets.
         return poolmap_crack_mapstring_and_check(map, in, 1, entries, from, to);
       }},
      {"/a/=/b/", poolmap_crack_mapstring},
      {"rw,poolmap=/a/=/b/", poolmap_crack_mntopts},
  };
  // Each cracker, given null at each of its five places in turn.
  std::vector<Row> rows;
  // Structured bindings, which older compilers cannot capture, are not used here.
  for (const auto &named : crackers) {
    // These references are bound to elements of the array, which lasts until the end of the test.
    // The rows may therefore capture them by reference, though they run after this loop has ended.
    const std::string &text = named.first;
    const Cracker &cracker = named.second;
    for (int missing = 0; missing < 5; ++missing) {
      // The place number is captured by value: the rows run later, when the loop variable is gone.
      // With a null at 2, for instance, the cracker gets a valid text, area, prefixes and targets
      // but no count.
      rows.push_back({text + ", null at " + std::to_string(missing),
                      [&, missing] {
                        // The crackers' common signature takes writable text, so each row works on
                        // its own copy and the shared text stays as it is for the next four.
                        std::string copy = text;
                        // The generic parameter keeps each pointer's own type, so one helper
                        // serves for text, area, count and arrays alike.
                        const auto given = [missing](int place, auto *pointer) {
                          return place == missing ? nullptr : pointer;
                        };
                        // The status is stored first, so the outputs on the next line are read
                        // after the cracker has returned.
                        const kesp_status_t status = cracker(given(0, copy.data()), given(1, area.get()),
                                                             given(2, &count), given(3, &prefixes), given(4, &targets));
                        return gave(status) + " " + gave(count) + " " + gave(prefixes) + " " + gave(targets);
                      },
                      "1072 -1 null null"});
    }
  }
  // This has to run before the real map is cracked: the rows expect a count of -1 and two null
  // arrays, and a success would change all three.
  check(rows);

  // Fatal if it fails, because the translator rows below would otherwise have null arrays where
  // they need valid ones.
  ASSERT_EQ(poolmap_crack_mapstring("/a/=/b/", area.get(), &count, &prefixes, &targets), TBS_ST_OK);
  char result[16] = "x";
  // The text is null but the other fields are not zero, so the record cannot be taken for an empty
  // one by its numbers. The check has to look inside the entry and not just at the array pointer.
  const poolmap_entry_t no_text{nullptr, 3, 4};
  using Translate = decltype(poolmap_translate_pathname);
  // The count of entries defaults to 1, matching the single pair of the cracked map. The size
  // stays that of the real buffer even when the destination is null, so a refusal comes from the
  // pointer and not from a size of 0.
  const auto translate = [&](Translate translation, const char *name, const poolmap_entry_t *from,
                             const poolmap_entry_t *to, char *into, int32_t entries = 1) {
    // The buffer is passed to the concatenation as a pointer, and its text is read only once the
    // translation has returned. A refusal therefore shows the old "x", and a success shows the new
    // text.
    return gave(translation(name, entries, from, to, sizeof result, into)) + " " + result;
  };
  // Both directions must meet the same expectations. With no entries the null arrays are
  // acceptable, since there is nothing to read from them, and the result becomes an empty string:
  // "0 " is the status, the space and no text.
  for (Translate *translation : {poolmap_translate_pathname, poolmap_translate_poolname}) {
    check({
        {"name", [&] { return translate(*translation, nullptr, prefixes, targets, result); }, "1072 x"},
        {"prefixes", [&] { return translate(*translation, "/a", nullptr, targets, result); }, "1072 x"},
        {"targets", [&] { return translate(*translation, "/a", prefixes, nullptr, result); }, "1072 x"},
        {"result", [&] { return translate(*translation, "/a", prefixes, targets, nullptr); }, "1072 x"},
        {"a prefix's text", [&] { return translate(*translation, "/a", &no_text, targets, result); }, "1072 x"},
        {"a target's text", [&] { return translate(*translation, "/a", prefixes, &no_text, result); }, "1072 x"},
        {"the arrays of no entries", [&] { return translate(*translation, "/a", nullptr, nullptr, result, 0); }, "0 "},
        {"a negative count, which is no entries",
         [&] {
           // The row before this one left the buffer empty. Without a fresh "x", the expected
           // empty result would appear even if the translator wrote nothing.
           copy_text(result, "x");
           return translate(*translation, "/a", nullptr, nullptr, result, -1);
         },
         "0 "},
    });
    // The last row leaves an empty result, so the buffer is put back to "x" for the other
    // translator, whose first rows expect to find it untouched.
    result[0] = 'x';
    result[1] = '\0';
  }
}

// A reply to a poll for a job that has ended.
Words ended_job() {
  // A minimal record: a schedule is needed so that the union can be encoded, and the completion
  // record is what the rest of this reply is about.
  const sched_job_properties_t job{.schedule = {SCHED_SEQUENTIAL, {.sequential = {1}}},
                                   .last_completion_info = {nullptr, 1, 2, 0, nullptr}};
  // XDR sends an optional value as 1 followed by the value, or as 0 alone. The 1 here therefore
  // announces the record that comes after the status.
  return words(TBS_ST_OK, 1, encode(xdr_sched_job_properties_t, job));
}

// A null handle is refused locally, but a null in another pointer is not: the request goes out and
// the scheduler decides. The second table covers the helpers, which do their work without a
// scheduler except for getting a handle.
TEST_F(MissingServiceArguments, SchedulerClient) {
  // Every remote operation, with null in each of its other pointers.
  const std::pair<const char *, std::function<kesp_status_t(sched_h_t *)>> operations[] = {
      {"contact", [](sched_h_t *h) { return sched_contact(h, 1, nullptr, nullptr); }},
      {"time", [](sched_h_t *h) { return sched_get_time(h, nullptr); }},
      {"changed", [](sched_h_t *h) { return sched_has_info_changed(h, nullptr); }},
      {"jobs", [](sched_h_t *h) { return sched_get_jobs(h, nullptr, nullptr); }},
      {"tasks", [](sched_h_t *h) { return sched_get_tasks(h, nullptr, nullptr); }},
      {"permissions", [](sched_h_t *h) { return sched_get_app_perms(h, nullptr, nullptr, nullptr); }},
      {"get access list", [](sched_h_t *h) { return sched_get_acl(h, nullptr); }},
      {"set access list", [](sched_h_t *h) { return sched_set_acl(h, nullptr); }},
      {"check access", [](sched_h_t *h) { return sched_check_acc(h, 1); }},
      {"create", [](sched_h_t *h) { return sched_job_create(h, nullptr, nullptr, nullptr); }},
      {"create in UTC", [](sched_h_t *h) { return sched_job_create_utc(h, nullptr, nullptr, nullptr); }},
      {"look up id", [](sched_h_t *h) { return sched_job_lookup_by_id(h, 1, nullptr); }},
      {"look up name", [](sched_h_t *h) { return sched_job_lookup_by_name(h, nullptr, nullptr); }},
      {"delete", [](sched_h_t *h) { return sched_job_delete(h, nullptr, 0); }},
      {"properties", [](sched_h_t *h) { return sched_job_get_properties(h, nullptr, nullptr); }},
      {"properties in UTC", [](sched_h_t *h) { return sched_job_get_properties_utc(h, nullptr, nullptr); }},
      {"change", [](sched_h_t *h) { return sched_job_set_properties(h, nullptr, nullptr, nullptr); }},
      {"change in UTC", [](sched_h_t *h) { return sched_job_set_properties_utc(h, nullptr, nullptr, nullptr); }},
      {"job changed", [](sched_h_t *h) { return sched_job_has_info_changed(h, nullptr, nullptr); }},
      {"run", [](sched_h_t *h) { return sched_rjob_run_job(h, nullptr, nullptr); }},
      {"run's handle", [](sched_h_t *h) { return sched_rjob_get_handle(h, nullptr, nullptr); }},
      {"terminate", [](sched_h_t *h) { return sched_rjob_terminate(h, nullptr); }},
      {"completion", [](sched_h_t *h) { return sched_rjob_get_completion_info(h, nullptr, nullptr); }},
      {"task exists", [](sched_h_t *h) { return sched_task_exists(h, TestScheduler::kBackup, nullptr); }},
      {"task's id", [](sched_h_t *h) { return sched_task_name_to_id(h, nullptr, nullptr); }},
      {"task's name", [](sched_h_t *h) { return sched_task_id_to_name(h, TestScheduler::kBackup, 8, nullptr); }},
  };
  // What the scheduler says to an absent record or name, whose handler would not take one.
  const auto answer = [this](std::initializer_list<uint32_t> procedures, const Words &reply) {
    // A scripted reply has to be in place before the rows run, as they are what sends the
    // requests.
    for (const uint32_t procedure : procedures) alpha.script(procedure, reply);
  };
  // The reply to a creation has one more word after the status than the reply to a change below,
  // so the two pairs are scripted separately. Each pair covers the local and the UTC form.
  answer({SCHED_PROC_JOB_CREATE, SCHED_PROC_JOB_CREATE_UTC}, words(TBS_ST_INVALID, 0, 0));
  answer({SCHED_PROC_JOB_SET_PROPERTIES, SCHED_PROC_JOB_SET_PROPERTIES_UTC}, words(TBS_ST_INVALID, 0));
  answer({SCHED_PROC_JOB_LOOKUP_BY_NAME, SCHED_PROC_JOB_DELETE, SCHED_PROC_TASK_NAME_TO_ID},
         words(TBS_ST_NOT_FOUND, 0));

  std::vector<Row> rows;
  // Each operation gets two rows. Without a handle it must give 1072 and send nothing. With the
  // real handle the result is only required not to be TBS_ST_RPC_FAILED, so the comparison reads
  // "0", and a request must have been sent.
  for (const auto &named : operations) {
    const char *const name = named.first;
    // Bound to the array's element, which outlives the rows, so capturing it by reference below is
    // sound even though the loop has moved on.
    const auto &operation = named.second;
    rows.push_back({name, [&operation] { return gave(operation(nullptr)); }, "1072"});
    // A declined result is still released with the reply, and the sanitizers see that nothing is lost.
    rows.push_back(
        {name, [this, &operation] { return gave(operation(handle) == TBS_ST_RPC_FAILED); }, "0", Eq(""), true});
  }
  check(rows);
  // Read after the table has run, from the arguments that alpha received. This shows that a null
  // crosses the wire as a null and is not turned into an empty record or, below, an empty name.
  EXPECT_EQ(Decoded(xdr_sched_job_create_V2_over, alpha.last(SCHED_PROC_JOB_CREATE).arguments)->props, nullptr);
  EXPECT_EQ(Decoded(xdr_sched_job_lookup_by_name_V2_over, alpha.last(SCHED_PROC_JOB_LOOKUP_BY_NAME).arguments)->name,
            nullptr);
  EXPECT_EQ(Decoded(xdr_sched_job_delete_V2_over, alpha.last(SCHED_PROC_JOB_DELETE).arguments)->job, nullptr);

  // A valid place that holds null, as opposed to no place at all. The release rows try both.
  sched_h_t *none = nullptr;
  // Filled by the row that asks for this host's scheduler and kept until after the table, where it
  // is released.
  sched_h_t *local_handle = nullptr;
  sched_job_t job_object{.job_id = 12};
  sched_job_h_t job = nullptr;
  // The rows that refuse a job or a text expect "1072 5", so a write to the id before the refusal
  // would show.
  uint32_t id = 5;
  check({
      {"handle: place", [] { return gave(sched_get_handle("alpha", nullptr)); }, "1072"},
      {"handle: host, this one",
       [&] {
         // A null host reaches the local broker, which is why this row expects a request. The
         // handle then reports a null host name and not the name of this machine.
         return then(gave(sched_get_handle(nullptr, &local_handle)),
                     [&] { return gave(sched_get_hostname(local_handle)); });
       },
       "0 null", Eq(""), true},
      {"release: place", [] { return returns_nothing([] { sched_free_handle(nullptr); }); }, ""},
      {"release: place of null", [&] { return returns_nothing([&] { sched_free_handle(&none); }); }, ""},
      {"host name", [] { return gave(sched_get_hostname(nullptr)); }, "null"},
      {"RPC client", [] { return gave(sched_get_rpc_clnt(nullptr)); }, "null"},
      {"free jobs", [&] { return returns_nothing([&] { sched_free_jobs(handle, 3, nullptr); }); }, ""},
      {"free tasks", [&] { return returns_nothing([&] { sched_free_tasks(handle, 3, nullptr); }); }, ""},
      {"free permissions", [&] { return returns_nothing([&] { sched_free_app_perms(handle, nullptr, 3, nullptr); }); },
       ""},
      {"free job handle", [&] { return returns_nothing([&] { sched_job_free_handle(handle, nullptr); }); }, ""},
      {"free run handle", [&] { return returns_nothing([&] { sched_rjob_free_handle(handle, nullptr); }); }, ""},
      {"free properties", [&] { return returns_nothing([&] { sched_free_job_properties(handle, nullptr); }); }, ""},
      {"free completion", [&] { return returns_nothing([&] { sched_free_job_completion_info(handle, nullptr); }); },
       ""},
      {"free without a scheduler handle",
       [&] {
         // The block comes from malloc because the library is the one to release it. The row shows
         // that this works with no scheduler handle and that the caller's pointer is set to null
         // afterwards.
         job = static_cast<sched_job_h_t>(std::malloc(sizeof(sched_job_t)));
         sched_job_free_handle(nullptr, &job);
         return gave(job);
       },
       "null"},
      {"job's id: job", [&] { return then(gave(sched_job_get_id(nullptr, nullptr, &id)), [&] { return gave(id); }); },
       "1072 5"},
      {"job's id: id", [&] { return gave(sched_job_get_id(nullptr, &job_object, nullptr)); }, "1072"},
      {"job id text: buffer", [] { return gave(sched_job_id_to_str(nullptr, 1, nullptr)); }, "null"},
      {"task id text: buffer", [] { return gave(sched_task_id_to_str(nullptr, 1, nullptr)); }, "null"},
      {"job id test: text", [] { return gave(sched_job_is_id_str(nullptr, nullptr)); }, "0"},
      {"task id test: text", [] { return gave(sched_task_is_id_str(nullptr, nullptr)); }, "0"},
      {"job id from text: text",
       [&] { return then(gave(sched_job_id_from_str(nullptr, nullptr, &id)), [&] { return gave(id); }); }, "1072 5"},
      {"job id from text: id", [] { return gave(sched_job_id_from_str(nullptr, "1", nullptr)); }, "1072"},
      {"task id from text: text",
       [&] { return then(gave(sched_task_id_from_str(nullptr, nullptr, &id)), [&] { return gave(id); }); }, "1072 5"},
      {"task id from text: id", [] { return gave(sched_task_id_from_str(nullptr, "1", nullptr)); }, "1072"},
      {"hooks before and after",
       [] {
         // The before hook is run first and the closing hook second, an order that then
         // guarantees. The after hook here ends with 0, while the error hook in the next row ends
         // with -1.
         return then(gave(sched_c_clnt_exit_before(0, nullptr, nullptr, nullptr)),
                     [] { return gave(sched_c_clnt_exit_after(0, nullptr, nullptr, nullptr)); });
       },
       "0 0"},
      {"hooks before and on error",
       [] {
         return then(gave(sched_c_clnt_exit_before(0, nullptr, nullptr, nullptr)),
                     [] { return gave(sched_c_clnt_exit_error(nullptr, 0, RPC_FAILED, nullptr, 0)); });
       },
       "0 -1"},
  });
  // Done after the table since the handle is used within it. If that row failed, this is again the
  // place of a null handle, which is accepted.
  sched_free_handle(&local_handle);
}

// These operations take an RPC client or a server name directly. Some of them complain on standard
// error, which the rows put into their result text, and others through the messages the fixture
// collects.
TEST_F(MissingServiceArguments, StandAloneSchedulerClient) {
  // Capture has to begin before the call and be collected after it. GoogleTest allows one capture
  // of standard error at a time, so calls to this helper must not be nested.
  const auto with_stderr = [](auto call) {
    testing::internal::CaptureStderr();
    // Kept in a variable so that the call has finished before the captured text is fetched on the
    // next line.
    const std::string result = call();
    return result + " " + testing::internal::GetCapturedStderr();
  };
  sched_get_time_V2_back reply{};
  // The row for a null server expects -1 here, so the 0 makes it visible that the operation sets a
  // status even though it returns no client.
  int status = 0;
  check({
      {"open: server", [&] { return with_stderr([] { return gave(sched_open_transport(nullptr, 0, 0)); }); },
       "null sched_open_transport(): servername (nil)!\n"},
      {"open the service: server",
       [&] {
         // The capture encloses both the call and the reading of the status. The message is the
         // one from sched_open_transport, which shows that the null server name is passed on to
         // it. "(nil)" is how glibc prints a null pointer.
         return with_stderr([&] {
           return then(gave(sched_open_service(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status)),
                       [&] { return gave(status); });
         });
       },
       "null -1 sched_open_transport(): servername (nil)!\n"},
      {"open the service: error and status",
       [] { return gave(sched_open_service("nowhere", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)); }, "null",
       Eq("Error: SCHED: RPC: Unknown host\n")},
      {"close: client, which is none", [] { return returns_nothing([] { sched_close_transport(nullptr); }); }, ""},
      {"free: routine", [&] { return gave(sched_free_result(nullptr, nullptr, &reply)); }, "0"},
      {"free: reply", [] { return gave(sched_free_result(nullptr, as_xdrproc(xdr_sched_get_time_V2_back), nullptr)); },
       "0"},
      {"time-out: client, which is none", [] { return gave(sched_change_timeout(nullptr, 25, 0)); }, "1"},
      {"retry time-out: client, which is none", [] { return gave(sched_change_retry_timeout(nullptr, 1, 0)); }, "1"},
      {"error: client and text", [] { return gave(sched_clnt_perror(nullptr, nullptr)); }, "1"},
  });

  // Every stub, with a client that would answer, and each of its other pointers null in turn.
  std::vector<Row> rows;
  // The request and reply types are deduced from the stub's own signature, so one helper serves
  // stubs whose records all differ. Every request type has to have a handle field for this to
  // compile.
  const auto stub_rows = [&]<class Request, class Reply>(
                             const std::string &operation,
                             clnt_stat (*stub)(Request *, CLIENT *, Reply *, const timeval *)) {
    for (const std::string missing : {"Request", "Reply", "Timeout"}) {
      // The lambda outlives this helper's call, so it holds the stub and the name of the missing
      // pointer by value. The expected text is built at once: for an operation called x without
      // its reply, it is "Error: x:Reply=(nil)!" and a line end.
      rows.push_back({operation + " " + missing,
                      [this, stub, missing] {
                        // The real handle goes into the record and supplies the client too, so the
                        // one pointer left null is the only thing wrong with the call.
                        Request request{.handle = handle};
                        Reply answer{};
                        return gave(stub(missing == "Request" ? nullptr : &request, sched_get_rpc_clnt(handle),
                                         missing == "Reply" ? nullptr : &answer,
                                         missing == "Timeout" ? nullptr : &sched_timeout));
                      },
                      gave(RPC_FAILED), Eq("Error: " + operation + ":" + missing + "=(nil)!\n")});
    }
  };
// Expanded once for each procedure in the list. The operation's name is used twice: as text for
// the message, and with _V2 joined to it as the name of the stub. The other columns are not needed
// here.
#define STUB_ROWS(operation, constant, number, arguments, results) stub_rows(#operation, operation##_V2);
  SCHED_PROCEDURES(STUB_ROWS, SCHED_IGNORE_FIELD)
#undef STUB_ROWS
  EXPECT_EQ(rows.size(), 3U * 26);
  // The size was checked first, three rows for each of 26 procedures or 78 in all, since a table
  // that came out short would pass without a word. No row sends anything, although the client is a
  // working one.
  check(rows);
}

// The outputs differ in how they take a refusal: the validators clear the error mask, while the
// comparison leaves its result as it was. The text readers have no status to give and fall back to
// a fixed number.
TEST_F(MissingServiceArguments, SchedulerTexts) {
  // A complete and valid job, so that the rows which accept a null handle or mask succeed with 0
  // and the others fail on their null alone.
  sched_job_properties_t job{.name = text("job"),
                             .schedule = {SCHED_DAILY, {.daily = {{{1, 0}, {3600, 7200, 0}}, 1}}},
                             .task_id = TestScheduler::kBackup};
  // This view is taken from the job's address, so the job has to stay alive and in place for the
  // whole table.
  const sched_job_rw_properties_t *settable = SCHED_JOB_RW(&job);
  // The validation rows expect "1072 0": the 5 has to become 0 even though the call was refused.
  sched_validate_job_rw_properties_err_mask_t mask = 5;
  int equal = 5;
  // As the status is a parameter, the validator has returned before the mask is read.
  const auto with_mask = [&mask](kesp_status_t status) { return gave(status) + " " + gave(mask); };
  // Both schedulers need this reply, since one of the runs names alpha and another passes a null
  // host. A job that has already ended lets the wait stop at the first poll, hence the single dot
  // in the expected output.
  alpha.script(SCHED_PROC_JOB_GET_PROPERTIES, ended_job());
  local.script(SCHED_PROC_JOB_GET_PROPERTIES, ended_job());
  // In the validation rows, the 1 after the properties asks for a check with the scheduler, and a
  // null handle is then refused. With 0 in that place, the same null handle and even a null mask
  // are accepted.
  check({
      {"ordinal: text", [] { return gave(sched_utl_mds_ordinal_from_str(nullptr)); }, "6"},
      {"day kind: text", [] { return gave(sched_utl_mds_kind_from_str(nullptr)); }, "11"},
      {"events: text", [] { return gave(sched_utl_notify_event_mask_from_str(nullptr)); }, "0"},
      {"delivery: text", [] { return gave(sched_utl_notify_delivery_mask_from_str(nullptr)); }, "0"},
      {"days: text", [] { return gave(sched_utl_dow_mask_from_str(nullptr)); }, "0"},
      {"common schedule: schedule", [] { return gave(sched_utl_get_common_sched(nullptr)); }, "null"},
      {"who, when, where: record", [] { return gave(sched_utl_www_to_str(nullptr, nullptr)); }, ""},
      {"print job: job", [this] { return gave(sched_utl_print_job_props(handle, nullptr)); }, "1072"},
      {"print job: handle, so no task name", [&] { return gave(sched_utl_print_job_props(nullptr, &job)); }, "0",
       AllOf(HasSubstr("    # Job.Task: 7\n    Job.Args: \n"), Not(HasSubstr("Nightly")))},
      {"print task: task", [] { return gave(sched_utl_print_task_properties(nullptr)); }, "1072"},
      {"print completion: record", [] { return gave(sched_utl_print_completion_info(nullptr, 1, nullptr)); }, "1072"},
      {"validate: properties",
       [&] { return with_mask(sched_utl_validate_job_rw_properties(handle, 0, nullptr, 1, 0, &mask)); }, "1072 0"},
      {"validate: handle, when the scheduler is to be asked",
       [&] { return with_mask(sched_utl_validate_job_rw_properties(nullptr, 0, settable, 1, 0, &mask)); }, "1072 0"},
      {"validate: handle and mask, not asking",
       [&] { return gave(sched_utl_validate_job_rw_properties(nullptr, 0, settable, 0, 0, nullptr)); }, "0"},
      {"predefined: current",
       [&] { return with_mask(sched_utl_validate_predef_job_rw_properties(nullptr, nullptr, settable, 0, &mask)); },
       "1072 0"},
      {"predefined: changed",
       [&] { return with_mask(sched_utl_validate_predef_job_rw_properties(nullptr, settable, nullptr, 0, &mask)); },
       "1072 0"},
      {"predefined: handle and mask",
       [&] { return gave(sched_utl_validate_predef_job_rw_properties(nullptr, settable, settable, 0, nullptr)); }, "0"},
      {"equal: first",
       [&] {
         // The refusal must leave the result at 5 and not at 0, which a caller could read as "not
         // equal".
         return then(gave(sched_utl_equal_job_rw_properties(nullptr, nullptr, settable, &equal)),
                     [&] { return gave(equal); });
       },
       "1072 5"},
      {"equal: second",
       [&] {
         return then(gave(sched_utl_equal_job_rw_properties(nullptr, settable, nullptr, &equal)),
                     [&] { return gave(equal); });
       },
       "1072 5"},
      {"equal: result", [&] { return gave(sched_utl_equal_job_rw_properties(nullptr, settable, settable, nullptr)); },
       "1072"},
      {"run now: task", [] { return gave(sched_utl_run_job_now("alpha", nullptr, "once", nullptr, 0)); }, "1072"},
      {"run now: job", [] { return gave(sched_utl_run_job_now("alpha", "scrub", nullptr, nullptr, 0)); }, "1072"},
      {"run now: arguments", [] { return gave(sched_utl_run_job_now("alpha", "scrub", "once", nullptr, 1)); }, "1072"},
      {"run now: an argument",
       [] {
         // The arguments are writable text, so the sample is an array and not a literal.
         char first[] = "-v";
         // The array itself is valid and the null sits between two good arguments. Checking the
         // array pointer or the first element would not find it; each of the three has to be
         // looked at.
         char *const gap[] = {first, nullptr, first};
         return gave(sched_utl_run_job_now("alpha", "scrub", "once", gap, 3));
       },
       "1072"},
      {"run now: arguments, when there are none",
       [] { return gave(sched_utl_run_job_now("alpha", "scrub", "once", nullptr, 0)); }, "0",
       Eq(".\nJob completed successfully on host (\"alpha\").\n"), true},
      {"run now: host, this one", [] { return gave(sched_utl_run_job_now(nullptr, "scrub", "once", nullptr, 0)); }, "0",
       Eq(".\nJob completed successfully on host (\"\").\n"), true},
  });
}

// A handle is needed only to turn a task's name into its id. The same null handle is therefore
// accepted for a file that gives the task as 7 and refused for one that gives it as "Nightly
// Backup".
TEST_F(MissingServiceArguments, SchedulerDefinitionFiles) {
  // One job whose task is given by number, so parsing it needs no scheduler.
  const std::string by_id = sandbox.write("by_id",
                                          "Job.Begin\nJob.Name: a\nJob.Task: 7\n"
                                          "Job.Schedule.Daily.Frequency: 1\nJob.End\n");
  // The same job with its task given by name, which makes the parser ask the scheduler.
  const std::string by_name = sandbox.write("by_name",
                                            "Job.Begin\nJob.Name: a\nJob.Task: \"Nightly Backup\"\n"
                                            "Job.Schedule.Daily.Frequency: 1\nJob.End\n");
  const std::string tasks =
      sandbox.write("tasks", "Task.Begin\nTask.Id: 3\nTask.Name: t\nTask.Pathname: /p\nTask.End\n");
  // The outputs start at these local objects and not at null, so a parser that merely cleared a
  // pointer would be caught as well.
  sched_job_properties_t no_jobs{};
  char *no_extras = nullptr;
  sched_task_properties_t no_tasks{};
  uint32_t count = 999;
  sched_job_properties_t *jobs = &no_jobs;
  char **extras = &no_extras;
  sched_task_properties_t *parsed_tasks = &no_tasks;
  char **none = nullptr;
  // A successful parse replaces the pointers and its results are then freed, so each parse has to
  // start from the marked values again.
  const auto reset = [&] {
    count = 999;
    jobs = &no_jobs;
    extras = &no_extras;
    parsed_tasks = &no_tasks;
  };
  // The status, and whether the outputs are as they were.
  const auto parse_jobs = [&](sched_h_t *given, const char *path, uint32_t *count_place,
                              sched_job_properties_t **jobs_place, char ***extras_place) {
    reset();
    // The null under test may be any of the places passed in. The variables themselves are still
    // there, so the check below covers the outputs that were given as well.
    const kesp_status_t status = sched_utl_parse_job_properties(given, path, count_place, jobs_place, extras_place);
    const bool untouched = count == 999 && jobs == &no_jobs && extras == &no_extras;
    // Only what the parser allocated may be released. In the untouched case the pointers still
    // lead to the local objects above, and freeing those would be an error.
    if (!untouched) {
      // The count written by the parser says how many entries to release, for the jobs and for the
      // extras that go with them. A null scheduler handle is enough for this.
      sched_free_jobs(nullptr, count, &jobs);
      sched_utl_free_extra_job_infos(nullptr, count, &extras);
    }
    // A refusal reads "1072 untouched", while the file with one job reads "0 1", the status and
    // then the count.
    return gave(status) + (untouched ? " untouched" : " " + gave(count));
  };
  const auto parse_tasks = [&](sched_h_t *given, const char *path, uint32_t *count_place,
                               sched_task_properties_t **tasks_place) {
    reset();
    const kesp_status_t status = sched_utl_parse_task_properties(given, path, count_place, tasks_place);
    // The extras are left out because the task parser is given no place for them.
    const bool untouched = count == 999 && parsed_tasks == &no_tasks;
    // As with the jobs, only a result that the parser put there is released.
    if (!untouched) sched_free_tasks(nullptr, count, &parsed_tasks);
    return gave(status) + (untouched ? " untouched" : " " + gave(count));
  };
  check({
      {"jobs: path", [&] { return parse_jobs(handle, nullptr, &count, &jobs, &extras); }, "1072 untouched"},
      {"jobs: count", [&] { return parse_jobs(handle, by_id.c_str(), nullptr, &jobs, &extras); }, "1072 untouched"},
      {"jobs: jobs", [&] { return parse_jobs(handle, by_id.c_str(), &count, nullptr, &extras); }, "1072 untouched"},
      {"jobs: extras", [&] { return parse_jobs(handle, by_id.c_str(), &count, &jobs, nullptr); }, "1072 untouched"},
      {"jobs: handle, for tasks named by id",
       [&] { return parse_jobs(nullptr, by_id.c_str(), &count, &jobs, &extras); }, "0 1"},
      {"jobs: handle, for a task named by name",
       [&] { return parse_jobs(nullptr, by_name.c_str(), &count, &jobs, &extras); }, "1072 untouched",
       Eq("Error: Unable to lookup task \"Nightly Backup\": invalid value or argument.\n"
          "Error: Problem in Job Definitions.\n")},
      {"tasks: path", [&] { return parse_tasks(handle, nullptr, &count, &parsed_tasks); }, "1072 untouched"},
      {"tasks: count", [&] { return parse_tasks(handle, tasks.c_str(), nullptr, &parsed_tasks); }, "1072 untouched"},
      {"tasks: tasks", [&] { return parse_tasks(handle, tasks.c_str(), &count, nullptr); }, "1072 untouched"},
      {"tasks: handle, which they do not need",
       [&] { return parse_tasks(nullptr, tasks.c_str(), &count, &parsed_tasks); }, "0 1"},
      {"extras: place", [] { return returns_nothing([] { sched_utl_free_extra_job_infos(nullptr, 3, nullptr); }); },
       ""},
      {"extras: place of null",
       [&] { return returns_nothing([&] { sched_utl_free_extra_job_infos(nullptr, 3, &none); }); }, ""},
  });
}

}  // namespace
}  // namespace dorvik::test
