// Every setting, once. The message table takes the names and descriptions from here, the settings module the rest.
#pragma once

#include <cstdint>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "platform/common/msg_table.h"

namespace dorvik {

enum class IntRange { kNone = 0, kNonzero = 1, kNonNegative = 2, kAtLeast = 3, kAtMost = 4, kBetween = 5 };
enum class StringRange { kNone = 0, kOneOf = 1, kFunction = 2 };

// The values that a setting takes.
struct KnobValues {
  kesp_knob_type_t value_type;
  bool range_checked;
  IntRange int_range_kind;
  int32_t bound1;
  int32_t bound2;
  StringRange string_range_kind;
  const char *allowed_values;  // separated by commas
  kesp_status_t (*check_fn)(const char *text);
};

// The scopes that a setting has besides its default.
struct KnobScopes {
  bool site;
  bool site_replication;
  bool host;
  const char *host_directory;  // under the host data; null for the host configuration directory
  const char *user_template;   // null without a user scope
};

struct KnobDeclaration {
  kesp_knob_id_t id;
  MsgText<int> name;
  KnobValues values;
  const char *default_value;
  KnobScopes scopes;
  MsgText<int> description;
};

inline constexpr char kZunoDirectory[] = "zunoconfig";

namespace catalogue {

constexpr KnobValues boolean() { return {KESP_KNOB_BOOLEAN}; }
constexpr KnobValues non_negative() { return {KESP_KNOB_INTEGER, true, IntRange::kNonNegative}; }
constexpr KnobValues at_least(int32_t lowest) { return {KESP_KNOB_INTEGER, true, IntRange::kAtLeast, lowest}; }
constexpr KnobValues between(int32_t lowest, int32_t highest) {
  return {KESP_KNOB_INTEGER, true, IntRange::kBetween, lowest, highest};
}
constexpr KnobValues any_string() { return {KESP_KNOB_STRING}; }
constexpr KnobValues one_of(const char *allowed) {
  return {.value_type = KESP_KNOB_STRING,
          .range_checked = true,
          .string_range_kind = StringRange::kOneOf,
          .allowed_values = allowed};
}

inline constexpr KnobScopes kSite{.site = true};
inline constexpr KnobScopes kHost{.host = true};
inline constexpr KnobScopes kSiteAndHost{.site = true, .host = true};
inline constexpr KnobScopes kReplication{.site_replication = true};
inline constexpr KnobScopes kReplicationAndHost{.site_replication = true, .host = true};
inline constexpr KnobScopes kZunoHost{.host = true, .host_directory = kZunoDirectory};
inline constexpr KnobScopes kSiteAndPlaceholder{
    .site = true, .user_template = "PLOV DUMMY ENTRY TO AVOID FAILING PROFILE TEMPLATE SEARCH"};
constexpr KnobScopes user(const char *command_template) { return {.user_template = command_template}; }

// In the order in which settings are listed. The numbers before the texts are their indexes in the message table.
// clang-format off
inline constexpr KnobDeclaration kKnobCatalogue[KESP_KNOB_COUNT] = {
    {KESP_KNOB_VIEW_CACHE_SIZE, {75, "view_cache_size"},
     at_least(512000), "4096000", kSiteAndHost,
     {20, "The size in bytes of a view server's caches."}},
    {KESP_KNOB_VIEW_SHAREABLE_DOS, {76, "view_shareable_dos"},
     boolean(), "TRUE", kSite,
     {21, "Whether the DOs of a view are shareable."}},
    {KESP_KNOB_CHECKOUT_RESERVE_POLICY, {77, "checkout_reserve_policy"},
     one_of("-reserved,-unreserved,-reserved -unreserved,-unreserved -reserved"), "-reserved", user("checkout -reserved < & checkout -unreserved <"),
     {22, "Whether a checkout is reserved or unreserved when the command does not say."}},
    {KESP_KNOB_VIEW_INTEROP_TEXT_MODE, {78, "view_interop_text_mode"},
     boolean(), "FALSE", kSiteAndPlaceholder,
     {23, "Whether a view uses the interoperation text mode."}},
    {KESP_KNOB_RFM_GUI_VISIBILITY, {79, "rfm_gui_visibility"},
     boolean(), "TRUE", kSite,
     {24, "Whether the graphical tools show the RFM feature."}},
    {KESP_KNOB_CHECKIN_PRESERVE_TIME, {80, "checkin_preserve_time"},
     boolean(), "FALSE", kSiteAndPlaceholder,
     {37, "Whether a checkin preserves times."}},
    {KESP_KNOB_CHECKOUT_PRESERVE_TIME, {81, "checkout_preserve_time"},
     boolean(), "FALSE", kSiteAndPlaceholder,
     {38, "Whether a checkout preserves times."}},
    {KESP_KNOB_DENY_REMOTE_PRIVILEGED_USERS, {82, "deny_remote_privileged_users"},
     boolean(), "FALSE", kSite,
     {39, "Whether servers refuse special rights to the privileged users of other hosts."}},
    {KESP_KNOB_TV_KELB_MAX_PARALLEL_REPLICA_IMPORTS, {83, "tv_kelb_max_parallel_replica_imports"},
     at_least(1), "1", kReplicationAndHost,
     {25, "How many imports may run at once for one KELB replica."}},
    {KESP_KNOB_TV_KELB_MAX_PARALLEL_HOST_IMPORTS, {84, "tv_kelb_max_parallel_host_imports"},
     at_least(1), "1073741824", kReplicationAndHost,
     {26, "How many KELB imports may run at once on one host."}},
    {KESP_KNOB_TV_MAX_PARALLEL_HOST_EXPORTS_UNIX, {90, "tv_max_parallel_host_exports_unix"},
     at_least(1), "1073741824", kReplicationAndHost,
     {32, "How many exports may run at once on one host of the UNIX family."}},
    {KESP_KNOB_TV_MAX_PARALLEL_HOST_EXPORTS_WIN, {89, "tv_max_parallel_host_exports_win"},
     at_least(1), "1073741824", kReplicationAndHost,
     {31, "How many exports may run at once on one host of the Windows family."}},
    {KESP_KNOB_TV_KELB_MAX_IMPORT_ATTEMPTS, {85, "tv_kelb_max_import_attempts"},
     at_least(1), "3", kReplicationAndHost,
     {27, "How often a KELB import is attempted before it is given up."}},
    {KESP_KNOB_TV_KELB_IMPORT_RETRY_FREQUENCY, {86, "tv_kelb_import_retry_frequency"},
     between(0, 1440), "120", kReplicationAndHost,
     {28, "The minutes between the attempts of a KELB import."}},
    {KESP_KNOB_TV_SITE_NAME, {87, "tv_site_name"},
     any_string(), "", kReplication,
     {29, "The name by which other sites know this one."}},
    {KESP_KNOB_TV_SYNC_STATUS_SUMMARY_HOST, {88, "tv_sync_status_summary_host"},
     any_string(), "", kReplication,
     {30, "The host that keeps the summary of the site's synchronisation status."}},
    {KESP_KNOB_TV_KELB_BELIEVED_STATE_UPDATE_FREQ, {91, "tv_kelb_believed_state_update_freq"},
     at_least(10), "100", kReplicationAndHost,
     {33, "How often the believed state of other KELB replicas is updated."}},
    {KESP_KNOB_TV_KELB_SYNC_STATUS_TIME_WINDOW, {92, "tv_kelb_sync_status_time_window"},
     between(1, 8760), "168", kReplicationAndHost,
     {34, "The hours of history that the synchronisation status of a KELB covers."}},
    {KESP_KNOB_TV_KELB_PARTIAL_SYNC_JOB_SCRUBBING_PARAM, {93, "tv_kelb_partial_sync_job_scrubbing_param"},
     between(7, 365), "14", kReplicationAndHost,
     {35, "The days for which records of partial KELB synchronisation jobs are kept."}},
    {KESP_KNOB_TV_KELB_COMPLETE_SYNC_JOB_SCRUBBING_PARAM, {94, "tv_kelb_complete_sync_job_scrubbing_param"},
     between(7, 365), "90", kReplicationAndHost,
     {36, "The days for which records of complete KELB synchronisation jobs are kept."}},
    {KESP_KNOB_TV_KELB_NOTIFY_EMAIL, {95, "tv_kelb_notify_email"},
     any_string(), "", kReplicationAndHost,
     {40, "The address that is told about KELB synchronisation problems."}},
    {KESP_KNOB_TV_PRV_MAX_PARALLEL_HOST_IMPORTS, {96, "tv_prv_max_parallel_host_imports"},
     at_least(1), "1073741824", kReplicationAndHost,
     {41, "How many PRV imports may run at once on one host."}},
    {KESP_KNOB_TV_PRV_MAX_IMPORT_ATTEMPTS, {97, "tv_prv_max_import_attempts"},
     at_least(1), "3", kReplicationAndHost,
     {42, "How often a PRV import is attempted before it is given up."}},
    {KESP_KNOB_TV_PRV_IMPORT_RETRY_FREQUENCY, {98, "tv_prv_import_retry_frequency"},
     between(0, 1440), "120", kReplicationAndHost,
     {43, "The minutes between the attempts of a PRV import."}},
    {KESP_KNOB_TV_PRV_BELIEVED_STATE_UPDATE_FREQ, {99, "tv_prv_believed_state_update_freq"},
     at_least(10), "100", kReplicationAndHost,
     {44, "How often the believed state of other PRV replicas is updated."}},
    {KESP_KNOB_TV_PRV_SYNC_STATUS_TIME_WINDOW, {100, "tv_prv_sync_status_time_window"},
     between(1, 8760), "168", kReplicationAndHost,
     {45, "The hours of history that the synchronisation status of a PRV covers."}},
    {KESP_KNOB_TV_PRV_PARTIAL_SYNC_JOB_SCRUBBING_PARAM, {101, "tv_prv_partial_sync_job_scrubbing_param"},
     between(7, 365), "14", kReplicationAndHost,
     {46, "The days for which records of partial PRV synchronisation jobs are kept."}},
    {KESP_KNOB_TV_PRV_COMPLETE_SYNC_JOB_SCRUBBING_PARAM, {102, "tv_prv_complete_sync_job_scrubbing_param"},
     between(7, 365), "90", kReplicationAndHost,
     {47, "The days for which records of complete PRV synchronisation jobs are kept."}},
    {KESP_KNOB_TV_PRV_NOTIFY_EMAIL, {103, "tv_prv_notify_email"},
     any_string(), "", kReplicationAndHost,
     {48, "The address that is told about PRV synchronisation problems."}},
    {KESP_KNOB_ZUNO_LARGEINIT, {104, "zuno_largeinit"},
     non_negative(), "0", kZunoHost,
     {49, "The versioning file system's large-initialisation parameter."}},
    {KESP_KNOB_ZUNO_MNMAX, {105, "zuno_mnmax"},
     non_negative(), "0", kZunoHost,
     {50, "The versioning file system's upper limit for MN entries."}},
    {KESP_KNOB_ZUNO_DNCDIRMAX, {106, "zuno_dncdirmax"},
     non_negative(), "0", kZunoHost,
     {51, "The versioning file system's upper limit for DNC entries of directories."}},
    {KESP_KNOB_ZUNO_DNCREGMAX, {107, "zuno_dncregmax"},
     non_negative(), "0", kZunoHost,
     {52, "The versioning file system's upper limit for DNC entries of regular files."}},
    {KESP_KNOB_ZUNO_DNCNOENTMAX, {108, "zuno_dncnoentmax"},
     non_negative(), "0", kZunoHost,
     {53, "The versioning file system's upper limit for DNC entries of absent names."}},
    {KESP_KNOB_ZUNO_KELBFREEMAX, {109, "zuno_kelbfreemax"},
     non_negative(), "0", kZunoHost,
     {54, "The versioning file system's upper limit for free KELB entries."}},
    {KESP_KNOB_ZUNO_CVPFREEMAX, {110, "zuno_cvpfreemax"},
     non_negative(), "0", kZunoHost,
     {55, "The versioning file system's upper limit for free CVP entries."}},
    {KESP_KNOB_ZUNO_CLIENT_CACHE_SIZE, {111, "zuno_client_cache_size"},
     non_negative(), "0", kZunoHost,
     {56, "The size of the versioning file system's client cache."}},
    {KESP_KNOB_ZUNO_RDDIR_BLOCKS, {112, "zuno_rddir_blocks"},
     non_negative(), "0", kZunoHost,
     {57, "How many blocks the versioning file system uses for reading directories."}},
    {KESP_KNOB_ZUNO_KELBFREEMIN, {113, "zuno_kelbfreemin"},
     non_negative(), "0", kZunoHost,
     {58, "The versioning file system's lower limit for free KELB entries."}},
    {KESP_KNOB_ZUNO_CVPFREEMIN, {114, "zuno_cvpfreemin"},
     non_negative(), "0", kZunoHost,
     {59, "The versioning file system's lower limit for free CVP entries."}},
    {KESP_KNOB_ZUNO_NT_AGE_CVP_TIME, {115, "zuno_nt_age_cvp_time"},
     non_negative(), "0", kZunoHost,
     {60, "The time after which the versioning file system ages a CVP entry."}},
    {KESP_KNOB_ZUNO_KELBHASHSIZE, {116, "zuno_kelbhashsize"},
     non_negative(), "0", kZunoHost,
     {61, "The size of the versioning file system's KELB hash table."}},
    {KESP_KNOB_ZUNO_CVPHASHSIZE, {117, "zuno_cvphashsize"},
     non_negative(), "0", kZunoHost,
     {62, "The size of the versioning file system's CVP hash table."}},
    {KESP_KNOB_ZUNO_DNCHASHSIZE, {118, "zuno_dnchashsize"},
     non_negative(), "0", kZunoHost,
     {63, "The size of the versioning file system's DNC hash table."}},
    {KESP_KNOB_ZUNO_THREADHASH_SZ, {119, "zuno_threadhash_sz"},
     non_negative(), "0", kZunoHost,
     {64, "The size of the versioning file system's thread hash table."}},
    {KESP_KNOB_ZUNO_PROCHASH_SZ, {120, "zuno_prochash_sz"},
     non_negative(), "0", kZunoHost,
     {65, "The size of the versioning file system's process hash table."}},
    {KESP_KNOB_ZUNO_CTXT_ATIME_REFRESH, {121, "zuno_ctxt_atime_refresh"},
     non_negative(), "0", kZunoHost,
     {66, "How often the versioning file system refreshes the access time of a CTXT entry."}},
    {KESP_KNOB_ZUNO_EXPECTED_ZONE_COUNT, {134, "zuno_expected_zone_count"},
     between(0, 9999), "0", kZunoHost,
     {135, "How many zones the versioning file system expects."}},
    {KESP_KNOB_ZUNO_ACENABLED, {122, "zuno_acenabled"},
     boolean(), "TRUE", kZunoHost,
     {67, "Whether the versioning file system's AC feature is enabled."}},
    {KESP_KNOB_ZUNO_RDCENABLED, {132, "zuno_rdcenabled"},
     boolean(), "TRUE", kZunoHost,
     {133, "Whether the versioning file system's RDC feature is enabled."}},
    {KESP_KNOB_ZUNO_CTOENABLED, {123, "zuno_ctoenabled"},
     boolean(), "TRUE", kZunoHost,
     {68, "Whether the versioning file system's CTO feature is enabled."}},
    {KESP_KNOB_ZUNO_DNCENABLED, {124, "zuno_dncenabled"},
     boolean(), "TRUE", kZunoHost,
     {69, "Whether the versioning file system's DNC feature is enabled."}},
    {KESP_KNOB_ZUNO_RLENABLED, {125, "zuno_rlenabled"},
     boolean(), "TRUE", kZunoHost,
     {70, "Whether the versioning file system's RL feature is enabled."}},
    {KESP_KNOB_ZUNO_RVCENABLED, {126, "zuno_rvcenabled"},
     boolean(), "TRUE", kZunoHost,
     {71, "Whether the versioning file system's RVC feature is enabled."}},
    {KESP_KNOB_CHECKOUT_NMASTER_POLICY, {127, "checkout_nmaster_policy"},
     one_of("-nmaster"), "", user("checkout -nmaster <"),
     {72, "Whether a checkout is given the option -nmaster by default."}},
    {KESP_KNOB_MKELEM_MASTER_POLICY, {128, "mkelem_master_policy"},
     one_of("-master"), "", user("mkelem -master <"),
     {73, "Whether mkelem is given the option -master by default."}},
    {KESP_KNOB_SERVER_GROUP_LIFETIME, {136, "server_group_lifetime"},
     at_least(0), "0", kHost,
     {137, "The seconds for which a server caches the group list that it looks up for a user; 0 trusts the client's list."}},
};
// clang-format on

}  // namespace catalogue

using catalogue::kKnobCatalogue;

}  // namespace dorvik
