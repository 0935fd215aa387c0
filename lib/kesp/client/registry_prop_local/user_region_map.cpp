// A user-region map is a series of blocks:
//
//     east = { alice group:staff   # a comment
//              %DEFAULT% }
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "credutl.h"
#include "kesp_base.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry_prop_local.h"
#include "tbs_status.h"
#include "tls_impl.h"

using namespace dorvik;

namespace {

constexpr std::string_view kSeparators = "= \t{\n";
constexpr std::string_view kGroupMark = "group:";

struct AccountName {
  char domain[CREDUTL_NAME_SIZE];
  char name[CREDUTL_NAME_SIZE];

  bool crack(const std::string &full_name) {
    return credutl_crack_fq_name(full_name.c_str(), domain, sizeof domain, name, sizeof name) == TBS_ST_OK;
  }
};

bool names_match(std::string_view caller_name, std::string_view member_name) {
  if (caller_name == member_name) return true;
  AccountName caller;
  AccountName member;
  if (!caller.crack(std::string(caller_name)) || !member.crack(std::string(member_name))) return false;
  const std::string_view domain = member.domain;
  return std::strcmp(caller.name, member.name) == 0 && (domain == CREDUTL_UNKNOWN_DOMAIN || domain == caller.domain);
}

// The first block that names the user; else the last that names the group; else the last that is the default.
std::optional<std::string> find_region(FILE *map, std::string_view user, std::string_view group) {
  std::optional<std::string> block;  // empty between blocks
  std::optional<std::string> of_group;
  std::optional<std::string> of_default;
  char line[1023];
  while (std::fgets(line, sizeof line, map) != nullptr) {
    std::string_view rest(line, std::strcspn(line, "#"));
    for (std::string_view token; !(token = next_token(rest, kSeparators)).empty();) {
      if (token.front() == '}') {
        if (!std::exchange(block, std::nullopt)) return std::nullopt;
        break;
      }
      if (!block) {
        block = token;
      } else if (const size_t mark = token.find(kGroupMark); mark != std::string_view::npos) {
        if (names_match(group, token.substr(mark + kGroupMark.size()))) of_group = block;
      } else if (token == "%DEFAULT%") {
        of_default = block;
      } else if (names_match(user, token)) {
        return block;
      }
    }
  }
  if (std::ferror(map)) return std::nullopt;
  return of_group ? of_group : of_default;
}

kesp_status_t registry_prop_parse_user_region_map_file(const char *map_path, const char *user, const char *group,
                                                       size_t size, char *buffer) {
  const File map(std::fopen(map_path, "re"));
  if (!map) return TBS_ST_FAILED;
  return catch_no_storage([&] {
    const std::optional<std::string> region = find_region(map.get(), user, group);
    // A name that was cut would be another region.
    if (!region || region->size() >= std::min<size_t>(size, RGY_REGION_SIZE)) return TBS_ST_FAILED;
    copy_text(buffer, size, *region);
    return TBS_ST_OK;
  });
}

}  // namespace

kesp_status_t registry_prop_get_user_region(const char *map_path, size_t size, char *region) {
  if (map_path == nullptr || region == nullptr) return TBS_ST_INVALID;
  credutl_sid_credentials_t caller{};
  credutl_get_sid_credentials(&caller);
  credutl_string_credentials_t names{};
  if (const kesp_status_t status = credutl_sid_credentials_to_string_credentials(&caller, &names)) return status;
  return registry_prop_parse_user_region_map_file(map_path, names.user, names.group, size, region);
}
