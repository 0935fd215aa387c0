// "Bare" is libtirpc's clnt_call of the same bytes to the same server.
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <fstream>

#include "credmap.h"
#include "tests/support/workload.h"

namespace dorvik::test {
namespace {

constexpr uint32_t kKeys = 100;

void require(bool holds) {
  if (!holds) throw std::runtime_error("an operation of the benchmark failed");
}

void bare_call(benchmark::State &state, int32_t protocol, uint16_t port) {
  ks_sockaddr_storage_t server = make_address(TestHost::kName, port);
  const netbuf address{sizeof server.in4, sizeof server.in4, &server};
  const bool tcp = protocol == KESP_PROTO_TCP;
  const Descriptor fd(socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0));
  const int on = 1;
  if (tcp) setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  CLIENT *client =
      (tcp ? clnt_vc_create : clnt_dg_create)(fd.get(), &address, KESP_PROGRAM, KESP_PROGRAM_VERSION, 0, 0);
  require(client != nullptr);
  client->cl_auth = credmap_authunix_create_nobody();

  kesp_server_idle_req_t request{.pid = getpid()};
  kesp_null_reply_t reply{};
  for ([[maybe_unused]] auto round : state) {
    require(clnt_call(client, KESP_PROC_SERVER_IDLE, as_xdrproc(xdr_kesp_server_idle_req_t), &request,
                      as_xdrproc(xdr_kesp_null_reply_t), &reply, (timeval{25, 0})) == RPC_SUCCESS);
  }
  auth_destroy(client->cl_auth);
  clnt_destroy(client);
}

void acquire_and_release(benchmark::State &state, int32_t protocol, bool with_call) {
  for ([[maybe_unused]] auto round : state) {
    kesp_handle_t *handle = nullptr;
    require(kesp_get_handle_proto(TestHost::kName, protocol, &handle) == TBS_ST_OK);
    if (with_call) require(kesp_server_idle(handle, 0) == TBS_ST_OK);
    kesp_free_handle(handle);
  }
}

void cached_lookup(benchmark::State &state) {
  for ([[maybe_unused]] auto round : state) require(look_up_view(0) == TBS_ST_OK);
}

std::string write_jobs(const Sandbox &sandbox, int count) {
  std::string jobs;
  for (int n = 1; n <= count; ++n) {
    jobs += "Job.Begin\nJob.Id: " + std::to_string(n) + "\nJob.Name: job" + std::to_string(n) +
            "\nJob.Schedule.Daily.Frequency: 1\nJob.Schedule.FirstStartTime: 02:30:00\nJob.Task: 7\nJob.Args: -v \"a "
            "b\"\nJob.End\n";
  }
  return sandbox.write("jobs" + std::to_string(count), jobs);
}

void parse_jobs(benchmark::State &state, const std::string &path) {
  for ([[maybe_unused]] auto round : state) {
    uint32_t count = 0;
    sched_job_properties_t *jobs = nullptr;
    char **extras = nullptr;
    require(sched_utl_parse_job_properties(nullptr, path.c_str(), &count, &jobs, &extras) == TBS_ST_OK);
    state.PauseTiming();
    sched_free_jobs(nullptr, count, &jobs);
    sched_utl_free_extra_job_infos(nullptr, count, &extras);
    state.ResumeTiming();
  }
}

void run_mixed_operations(uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t key = n / 10 % kKeys;
    switch (n % 10) {
      case 0:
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

double resident_mib() {
  double size = 0;
  double resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Keeps the median time of each benchmark.
class Medians : public benchmark::ConsoleReporter {
 public:
  Medians() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.aggregate_name != "median") continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns({run});
    }
  }

  void print_ratio(const char *what, const char *measured, const char *base, double limit) {
    if (times_.contains(measured) && times_.contains(base)) print_figure(what, times_[measured] / times_[base], limit);
  }

  static void print_figure(const char *what, double figure, double limit) {
    std::printf("%-58s %7.3f   at most %5.2f   %s\n", what, figure, limit, figure <= limit ? "met" : "MISSED");
  }

 private:
  std::map<std::string, double> times_;
};

void run_all() {
  setenv("TZ", "UTC", 1);
  const Sandbox sandbox;
  imsg_init_daemon(sandbox.path("log/bench").c_str());
  const TestHost host(sandbox);
  for (uint32_t key = 0; key < kKeys; ++key) require(register_view(key) == TBS_ST_OK);

  // Many short repetitions, interleaved: a round trip depends on where the two threads happen to run.
  const auto add = [](const char *name, auto body, auto... arguments) {
    benchmark::RegisterBenchmark(name, body, arguments...)->UseRealTime()->MinTime(0.05)->Repetitions(61);
  };
  add("bare/udp", bare_call, KESP_PROTO_UDP, sandbox.port());
  add("bare/tcp", bare_call, KESP_PROTO_TCP, sandbox.port());
  add("call/udp", acquire_and_release, KESP_PROTO_UDP, true);
  add("call/tcp", acquire_and_release, KESP_PROTO_TCP, true);
  add("handle", acquire_and_release, KESP_PROTO_UDP, false);
  add("lookup", cached_lookup);
  add("parse/2000", parse_jobs, write_jobs(sandbox, 2000));
  add("parse/20000", parse_jobs, write_jobs(sandbox, 20000));

  // First, while no freed storage of the other measurements could hide a growth.
  std::puts("Running 1,000,000 mixed operations...");
  std::fflush(stdout);
  run_mixed_operations(20'000);
  const double warm = resident_mib();
  run_mixed_operations(1'000'000);
  const double growth = resident_mib() - warm;

  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  std::puts("");
  medians.print_ratio("acquire, one call, release over UDP (x bare)", "call/udp", "bare/udp", 1.10);
  medians.print_ratio("acquire, one call, release over TCP (x bare)", "call/tcp", "bare/tcp", 1.10);
  medians.print_ratio("look-up answered from the cache (x bare)", "lookup", "bare/udp", 0.10);
  medians.print_ratio("acquire and release (x bare)", "handle", "bare/udp", 0.02);
  medians.print_ratio("parse 20,000 jobs (x the time of 2,000)", "parse/20000", "parse/2000", 12);
  Medians::print_figure("resident growth over 1,000,000 mixed operations (MiB)", growth, 1);
}

}  // namespace
}  // namespace dorvik::test

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  dorvik::test::run_all();
}
