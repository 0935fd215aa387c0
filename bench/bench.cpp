// "Bare" is libtirpc's clnt_call of the same bytes to the same server, or beside a time zone the status of its file.
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clnt_timezone.h"
#include "credmap.h"
#include "imsg.h"
#include "kesp_clnt.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "sched_c_clnt.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_host.h"
#include "tests/support/workload.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

// Measures what the library's operations cost next to a bare equivalent timed in the same run, and
// prints each figure beside its limit. run_all sets up a sandbox and a test host, registers the
// views and the benchmarks, measures memory growth, and then lets the benchmark library run the
// rest. Bodies with a bare counterpart leave a counter named ratio, while parse_jobs leaves only
// its time. Medians keeps the median of either by benchmark name, and print_figure sets it against
// the limit. TZ is shared by the whole process, so the zone benchmarks set it back to UTC when
// they end.
constexpr uint32_t kKeys = 100;
constexpr int kBatch = 50;

// Neither run_all nor main catches this, so a failed operation ends the program instead of
// counting as a quick success.
void require(bool holds) {
  if (!holds) throw std::runtime_error("an operation of the benchmark failed");
}

// One socket and one RPC client serve all calls of a benchmark body, which keeps connection set-up
// out of the timed batches.
class BareClient {
 public:
  BareClient(int32_t protocol, uint16_t port)
      : fd_(socket(AF_INET, protocol == KESP_PROTO_TCP ? SOCK_STREAM : SOCK_DGRAM, 0)) {
    ks_sockaddr_storage_t server = make_address(TestHost::kName, port);
    // Both lengths are those of the IPv4 form, to match the AF_INET socket.
    const netbuf address{sizeof server.in4, sizeof server.in4, &server};
    const bool tcp = protocol == KESP_PROTO_TCP;
    const int on = 1;
    // Otherwise Nagle's algorithm could hold a small write back until earlier data is
    // acknowledged, and the bare time would include that wait.
    if (tcp) setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // clnt_vc_create connects an unconnected socket itself, so there is no connect here. The zeros
    // ask for default buffer sizes.
    client_ = (tcp ? clnt_vc_create : clnt_dg_create)(fd_.get(), &address, KESP_PROGRAM, KESP_PROGRAM_VERSION, 0, 0);
    // If this throws, the destructor does not run, so it never meets a null client_.
    require(client_ != nullptr);
    client_->cl_auth = credmap_authunix_create_nobody();
  }
  DORVIK_NOT_COPYABLE(BareClient);
  ~BareClient() {
    // clnt_destroy does not release the credentials, and client_ cannot be read after it, so they
    // go first.
    auth_destroy(client_->cl_auth);
    clnt_destroy(client_);
  }

  void call() {
    kesp_null_reply_t reply{};
    // The 25 seconds match the first timeout of a library handle. clnt_call is a macro, and the
    // parentheses around the timeval keep its comma from separating two arguments.
    require(clnt_call(client_, KESP_PROC_SERVER_IDLE, as_xdrproc(xdr_kesp_server_idle_req_t), &request_,
                      as_xdrproc(xdr_kesp_null_reply_t), &reply, (timeval{25, 0})) == RPC_SUCCESS);
  }

 private:
  Descriptor fd_;
  CLIENT *client_;
  // Filled once, so that getpid is no part of a timed call.
  kesp_server_idle_req_t request_{.pid = getpid()};
};

// The release leaves the connection in the library's cache, so later passes reuse it. Without a
// call, a pass contacts the broker only if the last contact is 5 seconds old or more.
void use_handle(int32_t protocol, bool with_call) {
  kesp_handle_t *handle = nullptr;
  require(kesp_get_handle_proto(TestHost::kName, protocol, &handle) == TBS_ST_OK);
  if (with_call) require(kesp_server_idle(handle, 0) == TBS_ST_OK);
  kesp_free_handle(handle);
}

// Returns the time of the whole batch, not of one operation. Reading the clock once per 50
// operations keeps its own cost out of short ones.
template <class Operation>
double seconds_for_batch(Operation operation) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kBatch; ++n) operation();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A round trip, or a file status, varies with where the threads happen to run and what the caches hold, by more than
// the library adds to it. So the operation and the bare one take turns, in batches.
template <class Bare, class Operation>
void beside(benchmark::State &state, Bare bare_operation, Operation operation) {
  double bare = 0;
  double measured = 0;
  for ([[maybe_unused]] auto round : state) {
    bare += seconds_for_batch(bare_operation);
    measured += seconds_for_batch(operation);
  }
  // With 200 iterations there are 200 * 50 = 10,000 operations of each kind, so a total of 0.5
  // seconds is multiplied by 1e6 / 10,000 = 100 and gives 50 microseconds each.
  const double microseconds_each = 1e6 / static_cast<double>(state.iterations() * kBatch);
  state.counters["bare_us"] = bare * microseconds_each;
  state.counters["library_us"] = measured * microseconds_each;
  // Both totals cover equally many operations, so the counts cancel.
  state.counters["ratio"] = measured / bare;
}

template <class Operation>
void beside_bare(benchmark::State &state, int32_t protocol, uint16_t port, Operation operation) {
  BareClient client(protocol, port);
  const auto bare = [&client] { client.call(); };
  beside(state, bare, operation);
}

// A zone asked about again with TZ as it was, beside one status of a zone file.
void zone_beside_stat(benchmark::State &state, const char *tz, const char *zone_file) {
  setenv("TZ", tz, 1);
  beside(
      state,
      [zone_file] {
        struct stat status = {};
        require(stat(zone_file, &status) == 0);
      },
      [] {
        clnt_tz_info_t *info = nullptr;
        // The year must lie between CLNT_TZ_FIRST_YEAR and CLNT_TZ_LAST_YEAR, or the status is
        // CLNT_TZ_INVALID.
        require(clnt_tz_get_info(2031, &info) == CLNT_TZ_OK);
        clnt_tz_free_info(&info);
      });
  setenv("TZ", "UTC", 1);
}

// A zone's first answer, as a new process gives it and as each change of TZ brings, beside one status of its file.
// Null for TZ unset.
void first_zone_answer(benchmark::State &state, const char *tz, const char *zone_file) {
  double bare = 0;
  double measured = 0;
  const auto answer = [] {
    clnt_tz_info_t *info = nullptr;
    require(clnt_tz_get_info(2031, &info) == CLNT_TZ_OK);
    clnt_tz_free_info(&info);
  };
  for ([[maybe_unused]] auto round : state) {
    bare += seconds_for_batch([zone_file] {
      struct stat status = {};
      require(stat(zone_file, &status) == 0);
    });
    // These answers are timed one by one, since the changes of TZ between them must stay out of
    // the total.
    for (int n = 0; n < kBatch; ++n) {
      // Another value in between, so that the cache and the C library read the zone anew.
      setenv("TZ", "AAA5", 1);
      answer();
      // Unset and empty are different cases: unset means the host's own zone file, and setenv
      // cannot take a null value.
      if (tz == nullptr) {
        unsetenv("TZ");
      } else {
        setenv("TZ", tz, 1);
      }
      const auto start = std::chrono::steady_clock::now();
      answer();
      measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  const double microseconds_each = 1e6 / static_cast<double>(state.iterations() * kBatch);
  state.counters["bare_us"] = bare * microseconds_each;
  state.counters["library_us"] = measured * microseconds_each;
  state.counters["ratio"] = measured / bare;
  setenv("TZ", "UTC", 1);
}

std::string write_jobs(const Sandbox &sandbox, int count) {
  std::string jobs;
  for (int n = 1; n <= count; ++n) {
    jobs += "Job.Begin\nJob.Id: " + std::to_string(n) + "\nJob.Name: job" + std::to_string(n) +
            "\nJob.Schedule.Daily.Frequency: 1\nJob.Schedule.FirstStartTime: 02:30:00\nJob.Task: 7\nJob.Args: -v \"a "
            "b\"\nJob.End\n";
  }
  // The count is part of the name, so the lists of 2,000 and 20,000 jobs do not overwrite each
  // other.
  return sandbox.write("jobs" + std::to_string(count), jobs);
}

void parse_jobs(benchmark::State &state, const std::string &path) {
  for ([[maybe_unused]] auto round : state) {
    uint32_t count = 0;
    sched_job_properties_t *jobs = nullptr;
    char **extras = nullptr;
    require(sched_utl_parse_job_properties(nullptr, path.c_str(), &count, &jobs, &extras) == TBS_ST_OK);
    // Only parsing is to be timed, so the clock stands still while the results are freed.
    state.PauseTiming();
    sched_free_jobs(nullptr, count, &jobs);
    sched_utl_free_extra_job_infos(nullptr, count, &extras);
    state.ResumeTiming();
  }
}

// Ten consecutive numbers share a key and make one registration, one setting change, one host
// description, one job and six look-ups. For n = 1234 the key is 123 % 100 = 23, and the last
// digit, 4, selects a look-up.
void run_mixed_operations(uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t key = n / 10 % kKeys;
    switch (n % 10) {
      case 0:
        // run_all has registered each key already, so a repeat has to be answered with
        // TBS_ST_EXISTS.
        require(register_view(key) == TBS_ST_EXISTS);
        break;
      case 1:
        require(change_and_read_setting(key) == TBS_ST_OK);
        break;
      case 2:
        require(describe_host() == TBS_ST_OK);
        break;
      case 3:
        require(create_job(key, false) == TBS_ST_OK);
        break;
      default:
        require(look_up_view(key) == TBS_ST_OK);
    }
  }
}

// The first two numbers of statm are the total and the resident size in pages. With pages of 4096
// bytes, 2,560 resident pages give 10 MiB.
double resident_mib() {
  double size = 0;
  double resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Shows and keeps the median of each benchmark's repetitions.
class Medians : public benchmark::ConsoleReporter {
 public:
  Medians() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // The runs include every repetition and the other aggregates, which are dropped here.
      if (run.aggregate_name != "median") continue;
      const auto ratio = run.counters.find("ratio");
      // function_name is the name given at registration, without the suffixes that options such as
      // the repetitions add, so run_all can look figures up by the same string.
      figures_[run.run_name.function_name] =
          ratio != run.counters.end() ? ratio->second.value : run.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns({run});
    }
  }

  // The ratio to the bare call where there is one, else the time. Not a number if the benchmark was filtered out.
  double operator[](const std::string &name) const { return figures_.contains(name) ? figures_.at(name) : NAN; }

 private:
  std::map<std::string, double> figures_;
};

// A missed limit is only printed; the exit status does not depend on it.
void print_figure(const char *what, double figure, double limit) {
  // A quotient is NaN as soon as one of its benchmarks was filtered out. Without this test the
  // comparison below would be false and print MISSED.
  if (std::isnan(figure)) return;
  std::printf("%-58s %7.3f   at most %5.2f   %s\n", what, figure, limit, figure <= limit ? "met" : "MISSED");
}

void run_all() {
  setenv("TZ", "UTC", 1);
  // Declared before the host, which uses it, and therefore destroyed after it.
  const Sandbox sandbox;
  imsg_init_daemon(sandbox.path("log/bench").c_str());
  const TestHost host(sandbox);
  // The look-up benchmark and the mixed operations both rely on these views being there.
  for (uint32_t key = 0; key < kKeys; ++key) require(register_view(key) == TBS_ST_OK);

  const auto add = [](const char *name, auto body, auto... arguments) {
    // Real time counts the wait for the server, which CPU time would leave out. With 61
    // repetitions, an odd number, the median is one measured value, the 31st in order.
    benchmark::RegisterBenchmark(name, body, arguments...)->UseRealTime()->MinTime(0.05)->Repetitions(61);
  };
  const auto compare = [&](const char *name, int32_t protocol, auto operation) {
    add(name, beside_bare<decltype(operation)>, protocol, sandbox.port(), operation);
  };
  compare("call/udp", KESP_PROTO_UDP, [] { use_handle(KESP_PROTO_UDP, true); });
  compare("call/tcp", KESP_PROTO_TCP, [] { use_handle(KESP_PROTO_TCP, true); });
  compare("handle", KESP_PROTO_UDP, [] { use_handle(KESP_PROTO_UDP, false); });
  compare("lookup", KESP_PROTO_UDP, [] { require(look_up_view(0) == TBS_ST_OK); });
  add("zone/kolkata", zone_beside_stat, "Asia/Kolkata", "/usr/share/zoneinfo/Asia/Kolkata");
  add("zone/new_york", zone_beside_stat, "America/New_York", "/usr/share/zoneinfo/America/New_York");
  // A rule has no file of its own, so the status of New York's serves as the unit.
  add("zone/rule", zone_beside_stat, "AAA5BBB4,M3.2.0/2,M11.1.0/2", "/usr/share/zoneinfo/America/New_York");
  // The table is used twice, to register the benchmarks and to look up their medians, so the names
  // cannot drift apart.
  const struct {
    const char *name;
    const char *tz;
    const char *zone_file;
  } first_answers[] = {
      {"first/new_york", "America/New_York", "/usr/share/zoneinfo/America/New_York"},
      {"first/berlin", "Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin"},
      {"first/sao_paulo", "America/Sao_Paulo", "/usr/share/zoneinfo/America/Sao_Paulo"},
      {"first/utc", "UTC", "/usr/share/zoneinfo/UTC"},
      {"first/unset", nullptr, "/etc/localtime"},
      // Values that name no zone file: the C library takes the first as UTC, and reads the second as a rule.
      {"first/empty", "", "/usr/share/zoneinfo"},
      {"first/bracketed_rule", "<+03>-3", "/usr/share/zoneinfo/UTC"},
      {"first/tokyo", "Asia/Tokyo", "/usr/share/zoneinfo/Asia/Tokyo"},
      {"first/kolkata", "Asia/Kolkata", "/usr/share/zoneinfo/Asia/Kolkata"},
      {"first/shanghai", "Asia/Shanghai", "/usr/share/zoneinfo/Asia/Shanghai"},
  };
  for (const auto &zone : first_answers) add(zone.name, first_zone_answer, zone.tz, zone.zone_file);
  add("parse/2000", parse_jobs, write_jobs(sandbox, 2000));
  add("parse/20000", parse_jobs, write_jobs(sandbox, 20000));

  // First, while no freed storage of the other measurements could hide a growth.
  std::puts("Running 1,000,000 mixed operations...");
  // The mixed operations take a while, and buffered output would not show the line until later.
  std::fflush(stdout);
  // Goes through all 100 keys 20 times, so that caches fill before the first reading and do not
  // count as growth.
  run_mixed_operations(20'000);
  const double warm = resident_mib();
  run_mixed_operations(1'000'000);
  const double growth = resident_mib() - warm;

  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  std::puts("");
  print_figure("acquire, one call, release over UDP (x bare)", medians["call/udp"], 1.10);
  print_figure("acquire, one call, release over TCP (x bare)", medians["call/tcp"], 1.10);
  print_figure("look-up answered from the cache (x bare)", medians["lookup"], 0.10);
  print_figure("acquire and release (x bare)", medians["handle"], 0.02);
  print_figure("time zone, TZ unchanged: Asia/Kolkata (x one stat)", medians["zone/kolkata"], 3);
  print_figure("time zone, TZ unchanged: America/New_York (x one stat)", medians["zone/new_york"], 3);
  print_figure("time zone, TZ unchanged: a rule (x one stat)", medians["zone/rule"], 3);
  // Each zone's ratio to one status of its file, divided by New York's.
  for (const auto &zone : first_answers) {
    if (std::string_view(zone.name) == "first/new_york") continue;
    // The null test has to come before the one that dereferences tz.
    const char *named = zone.tz == nullptr ? "TZ unset" : *zone.tz == '\0' ? "TZ empty" : zone.tz;
    const std::string what = std::string("time zone, first answer: ") + named + " (x New York's)";
    print_figure(what.c_str(), medians[zone.name] / medians["first/new_york"], 2);
  }
  // Ten times the jobs should take about ten times as long. The limit of 12 leaves some room,
  // while quadratic work would come near 100.
  print_figure("parse 20,000 jobs (x the time of 2,000)", medians["parse/20000"] / medians["parse/2000"], 12);
  // One MiB over a million operations is about one byte each, so even a small leak in every
  // operation would show.
  print_figure("resident growth over 1,000,000 mixed operations (MiB)", growth, 1);
}

}  // namespace
}  // namespace dorvik::test

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the options it knows, so whatever is left is a mistake.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  dorvik::test::run_all();
}
