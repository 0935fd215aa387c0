#include "tbs_product.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

#include "fileutl.h"
#include "platform/common/text.h"

using namespace dorvik;

namespace {

void product_path(char *path, const char *area, const char *directory, const char *name) {
  const char *root = secure_getenv("NORVANE_HOME");
  if (is_empty(root)) root = "/var/lib/norvane";
  const char *separator = is_empty(directory) ? "" : "/";
  const int length =
      std::snprintf(path, TBS_PATH_SIZE, "%s/%s/%s%s%s", root, area, or_empty(directory), separator, or_empty(name));
  if (length < 0 || length >= TBS_PATH_SIZE) path[0] = '\0';
}

}  // namespace

void tbs_product_config_dir(char path[TBS_PATH_SIZE], const char *name) { product_path(path, "config", "", name); }

void tbs_product_host_config_dir(char path[TBS_PATH_SIZE], const char *name) { product_path(path, "host", "", name); }

void tbs_product_host_priv_dir(char path[TBS_PATH_SIZE], const char *name) { product_path(path, "private", "", name); }

void tbs_product_log_dir(char path[TBS_PATH_SIZE], const char *name) { product_path(path, "log", "", name); }

void ks_hostdata_dir(char path[TBS_PATH_SIZE], const char *directory, const char *name) {
  product_path(path, "data", directory, name);
}

unsigned tbs_product_comp_test(unsigned components) {
  char marker[TBS_PATH_SIZE];
  tbs_product_config_dir(marker, "client_only");
  return fileutl_exists(marker) ? 0 : components & TBS_COMP_SERVERS;
}

const char *tbs_product_name() { return "Norvane"; }

const char *tbs_product_version() { return DORVIK_VERSION; }

int tbs_platform_info(const char **osname, const char **osversion, const char **machine) {
  static utsname system;
  static const bool known = uname(&system) == 0;
  if (!known) return 0;
  *osname = system.sysname;
  *osversion = system.release;
  *machine = system.machine;
  return 1;
}

char *getenv_safe(const char *name, char *buffer, size_t size) {
  const char *value = std::getenv(name);
  return value != nullptr && copy_text(buffer, size, value) ? buffer : nullptr;
}

const char *zuno_get_host_config_dir() { return or_empty(secure_getenv("NORVANE_ZUNO_HOST_DIR")); }
