// A host value is the first line of a file that has the setting's name.
#include <cstdio>
#include <cstring>
#include <string>

#include "fileutl.h"
#include "kesp_base.h"
#include "kesp_knob.h"
#include "lib/kesp/client/kesp_knob/catalogue.h"
#include "lib/kesp/client/kesp_knob/stores.h"
#include "lib/kesp/knob_catalogue.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "strutl.h"
#include "tbs_product.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

std::string kesp_knoblet_host_get_filename(const kesp_knob_t &knob) {
  char path[TBS_PATH_SIZE];
  if (const char *declared = knob.knoblets[knoblet_host].knoblet_param) {
    std::string directory = declared;
    if (directory == kZunoDirectory && !is_empty(zuno_get_host_config_dir()))
      directory.append("/").append(zuno_get_host_config_dir());
    ks_hostdata_dir(path, directory.c_str(), kesp_knob_fetch_name(knob));
  } else {
    tbs_product_host_config_dir(path, kesp_knob_fetch_name(knob));
  }
  return path;
}

}  // namespace

kesp_status_t kesp_knoblet_p_get_host_value_as_string(const kesp_knob_t &knob, std::string &text) {
  // What is no regular file holds no value, and is not waited on.
  const File file(fileutl_fopen_regular(kesp_knoblet_host_get_filename(knob).c_str(), "r"));
  if (!file) return TBS_ST_NOT_FOUND;
  char line[KESP_KNOB_VALUE_SIZE];
  if (std::fgets(line, sizeof line, file.get()) == nullptr) return TBS_ST_FAILED;
  text.assign(line, std::strcspn(line, "\n"));
  return TBS_ST_OK;
}

kesp_status_t kesp_knoblet_p_set_host_value_as_string(const kesp_knob_t &knob, const char *text) {
  const std::string path = kesp_knoblet_host_get_filename(knob);
  if (path.empty()) return TBS_ST_TOO_LONG;
  if (text == nullptr) return fileutl_rm(path.c_str());

  // Whoever could read the old value must be able to read the new one: to others it would look like no value at all.
  return strutl_rewrite((std::string(text) + "\n").c_str(), path.c_str(), nullptr);
}

}  // namespace dorvik
