// A user value comes from the command profile, through a template of alternatives: "command option action". With "|"
// between them the first that the profile has counts; with "&" all of them do.
#include <optional>
#include <string>
#include <string_view>

#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"
#include "lib/kesp/client/kesp_knob/stores.h"
#include "lib/kesp/messages/knob_msg.h"
#include "platform/common/text.h"
#include "tbs_product.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

// What an alternative adds to the value; nothing when the profile does not have it.
std::optional<std::string> contribution(std::string_view alternative) {
  constexpr std::string_view kBlanks = " \t";
  const std::string command(next_token(alternative, kBlanks));
  std::string option(next_token(alternative, kBlanks));
  const std::string action(next_token(alternative, kBlanks));
  const char *argument = nullptr;
  if (!tbs_check_profile(command.c_str(), option.c_str(), &argument)) return std::nullopt;
  if (action == "<") return option;
  return action == "%" ? or_empty(argument) : action;
}

}  // namespace

kesp_status_t kesp_knoblet_p_get_user_value_as_string(const kesp_knob_t &knob, std::string &text) {
  const char *command_template = knob.knoblets[knoblet_user].knoblet_param;
  if (command_template == nullptr) return misused(knob, KnobMsg::kNoTemplate);
  std::string_view rest = command_template;
  if (rest.size() >= KESP_KNOB_VALUE_SIZE) {
    misused(knob, KnobMsg::kNoTemplate);
    return TBS_ST_INVALID;
  }

  const bool first_only = rest.find('|') != std::string_view::npos;
  kesp_status_t status = TBS_ST_NOT_FOUND;
  for (std::string_view alternative; !(alternative = next_token(rest, "|&")).empty();) {
    const std::optional<std::string> added = contribution(alternative);
    if (!added) continue;
    text.append(text.empty() ? "" : " ").append(*added);
    status = TBS_ST_OK;
    if (first_only) break;
  }
  return status;
}

}  // namespace dorvik
