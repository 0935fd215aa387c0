// libFuzzer harnesses for everything that the library reads from outside. DORVIK_FUZZ names the one to run; without it
// the program lists them.
#include <rpc/rpc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clnt_timezone.h"
#include "imsg.h"
#include "kesp_clnt.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "poolmap.h"
#include "registry.h"
#include "registry_prop_local.h"
#include "sched_c_clnt.h"
#include "sched_procedures.h"
#include "sched_utl.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "tls_impl.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using Harness = void (*)(const std::string &input);

// The directory is made at the first call, so a run that merely lists the harness names and exits
// never creates one.
const Sandbox &sandbox() {
  static const Sandbox instance;
  return instance;
}

// Aborting is how a broken rule becomes a finding: libFuzzer treats the abort as a crash and keeps
// the input. Unlike assert, the check also holds in a build with NDEBUG.
void require(bool holds) {
  if (!holds) std::abort();
}

// Decodes, encodes what was decoded, and frees.
template <class T>
void exercise(XdrRoutine<T> routine, const std::string &input) {
  T record{};
  // This reply must carry a size before it is decoded, which the zeroed record would leave at 0.
  if constexpr (std::is_same_v<T, kesp_list_servers_reply_t>) record.size = KESP_MAX_SERVER_ENTRY_SIZE;
  Words buffer = swapped(opaque(input));
  XDR xdrs = memory_stream(buffer, XDR_DECODE);
  // Input that the routine rejects is no failure, but a record that it accepts has to encode
  // again.
  if (routine(&xdrs, &record)) require(!encode(routine, record).empty());
  // The free also runs after a failed decode, since a routine can stop halfway with some members
  // already allocated. The zeroed start of the record makes the untouched pointers null.
  xdr_free(as_xdrproc(routine), &record);
  if constexpr (std::is_same_v<T, kesp_clnt_list_get_reply_t>)
    kesp_clnt_list_get_free(nullptr, record.count, &record.entries);
}

// Taking the routine as a template argument gives a plain function with the Harness signature, so
// routines for different record types fit into one array.
template <auto Routine>
void decode_and_free(const std::string &input) {
  exercise(Routine, input);
}

constexpr Harness kBrokerDecoders[] = {
#include "xdr_kesp_decoders.inc"
};

constexpr Harness kRegistryDecoders[] = {
#include "registry_xdr_decoders.inc"
};

// Each scheduler operation adds two decoders, one for its V2_over record and one for its V2_back
// record. The other macro parameters are ignored.
#define BOTH_DECODERS(operation, constant, number, arguments, results) \
  decode_and_free<xdr_##operation##_V2_over>, decode_and_free<xdr_##operation##_V2_back>,
constexpr Harness kSchedulerDecoders[] = {SCHED_PROCEDURES(BOTH_DECODERS, SCHED_IGNORE_FIELD)};

// The first byte chooses the decoder.
template <const auto &Decoders>
void one_of(const std::string &input) {
  // With 5 decoders, a first byte of 12 picks number 2 and the rest of the input goes to it. Empty
  // input has no byte to choose by and is skipped.
  if (!input.empty()) Decoders[static_cast<unsigned char>(input[0]) % std::size(Decoders)](input.substr(1));
}

void entry_text(const std::string &input) {
  rgy_flex_entry_t items{};
  if (rgy_expand_flex_entry(input.c_str(), &items) != TBS_ST_OK) return;
  char *gathered = nullptr;
  // Text that expands and gathers must come back unchanged, up to the first NUL of the input,
  // where c_str ends for both calls.
  if (rgy_gather_flex_entry(&items, &gathered) == TBS_ST_OK) require(std::strcmp(gathered, input.c_str()) == 0);
  stg_free(gathered);
  rgy_destroy_flex_entry(&items);
}

void job_file(const std::string &input) {
  uint32_t count = 0;
  sched_job_properties_t *jobs = nullptr;
  char **extras = nullptr;
  // The parser's status is ignored on purpose of the checks below: whatever count and arrays it
  // left are printed and then released, starting from zero and null.
  sched_utl_parse_job_properties(nullptr, sandbox().write("input", input).c_str(), &count, &jobs, &extras);
  for (uint32_t i = 0; i < count; ++i) require(sched_utl_print_job_props(nullptr, &jobs[i]) == TBS_ST_OK);
  sched_free_jobs(nullptr, count, &jobs);
  sched_utl_free_extra_job_infos(nullptr, count, &extras);
}

void task_file(const std::string &input) {
  uint32_t count = 0;
  sched_task_properties_t *tasks = nullptr;
  sched_utl_parse_task_properties(nullptr, sandbox().write("input", input).c_str(), &count, &tasks);
  for (uint32_t i = 0; i < count; ++i) sched_utl_print_task_properties(&tasks[i]);
  sched_free_tasks(nullptr, count, &tasks);
}

// What the library is told that TZ holds. The C library has parsers of its own, and keeps the real value.
const char *fuzzed_tz = nullptr;

void zone_rule(const std::string &input) {
  for (const char *tz : {input.c_str(), static_cast<const char *>(nullptr)}) {
    fuzzed_tz = tz;
    clnt_tz_info_t *zone = nullptr;
    // Whatever TZ holds, even nothing at all, the library must answer with a zone whose month is 0
    // to 11 and whose hour is 0 to 23.
    require(clnt_tz_get_info(2007, &zone) == CLNT_TZ_OK && zone->st_trans.month < 12 && zone->dt_trans.hour < 24);
    clnt_tz_free_info(&zone);
  }
}

void zoneinfo_file(const std::string &input) {
  // TZDIR is set to the sandbox at start-up, so a TZ of "input" names the file written here.
  sandbox().write("input", input);
  zone_rule("input");
}

void user_region_map(const std::string &input) {
  char region[RGY_REGION_SIZE];
  registry_prop_get_user_region(sandbox().write("input", input).c_str(), sizeof region, region);
}

// The first line is a name to translate, and the rest a map, alone or among mount options.
void pool_map(const std::string &input) {
  const std::string name = input.substr(0, input.find('\n'));
  // For "ab\ncd" the name is "ab" and the map starts at min(3, 5), giving "cd". Without a newline
  // the name is the whole input, and min keeps substr from starting past the end, which would
  // throw.
  std::string map = input.substr(std::min(name.size() + 1, input.size()));
  const std::unique_ptr<stg_area_t, ReleaseWith<stg_area_delete>> area(stg_area_create());
  int32_t count = 0;
  poolmap_entry_t *prefixes = nullptr;
  poolmap_entry_t *targets = nullptr;
  poolmap_crack_mapstring_and_check(map.c_str(), area.get(), 0, &count, &prefixes, &targets);
  if (count == 0) poolmap_crack_mntopts(map.data(), area.get(), &count, &prefixes, &targets);
  // The room follows from the input length, 0 to 31 bytes, so translation also meets buffers that
  // are empty or too small: 40 bytes of input leave 8.
  std::vector<char> result(input.size() % 32);
  poolmap_translate_pathname(name.c_str(), count, prefixes, targets, result.size(), result.data());
  poolmap_translate_poolname(name.c_str(), count, prefixes, targets, result.size(), result.data());
}

constexpr struct {
  const char *name;
  Harness run;
} kHarnesses[] = {
    {"broker_records", one_of<kBrokerDecoders>},
    {"registry_records", one_of<kRegistryDecoders>},
    {"scheduler_records", one_of<kSchedulerDecoders>},
    {"entry_text", entry_text},
    {"job_file", job_file},
    {"task_file", task_file},
    {"zoneinfo_file", zoneinfo_file},
    {"zone_rule", zone_rule},
    {"user_region_map", user_region_map},
    {"pool_map", pool_map},
};

// Set once before the first input; it is called without a null check, because start-up exits when
// no name matched.
Harness chosen = nullptr;

}  // namespace
}  // namespace dorvik::test

using namespace dorvik;
using namespace dorvik::test;

// A value that does not fit the buffer is reported like an unset one, as null. TZ comes from
// fuzzed_tz and other names from the real environment.
char *getenv_safe(const char *name, char *buffer, size_t size) {
  const char *value = std::string_view(name) == "TZ" ? fuzzed_tz : std::getenv(name);
  return value != nullptr && copy_text(buffer, size, value) ? buffer : nullptr;
}

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
  for (const auto &[name, run] : kHarnesses) {
    if (std::string_view(or_empty(std::getenv("DORVIK_FUZZ"))) == name) chosen = run;
  }
  if (chosen == nullptr) {
    for (const auto &[name, run] : kHarnesses) std::puts(name);
    std::exit(EXIT_SUCCESS);
  }
  // The C library gets a fixed, valid rule, so its own parser never sees the fuzzed text.
  setenv("TZ", "AAA5BBB4,M3.2.0/2,M11.1.0/2", 1);
  setenv("TZDIR", sandbox().path("").c_str(), 1);
  imsg_init_daemon("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The braces build a std::string from the pointer and length, which adds the closing NUL that
  // the harnesses rely on through c_str.
  chosen({reinterpret_cast<const char *>(data), size});
  return 0;
}
