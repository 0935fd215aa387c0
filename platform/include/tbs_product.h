/*
 * The installation: where its files lie, what it is called and what it runs on. Pointers must not be null unless a
 * function says otherwise.
 */
#ifndef DORVIK_TBS_PRODUCT_H
#define DORVIK_TBS_PRODUCT_H

#include <stddef.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

#define TBS_PATH_SIZE 1024

/*
 * Each puts the path of the file `name` into `path`. The directories lie under the product root: NORVANE_HOME, else
 * /var/lib/norvane. A path that does not fit is left empty, so that it opens nothing instead of some other file.
 */
void tbs_product_config_dir(char path[TBS_PATH_SIZE], const char *name);      /* config/ */
void tbs_product_host_config_dir(char path[TBS_PATH_SIZE], const char *name); /* host/ */
void tbs_product_host_priv_dir(char path[TBS_PATH_SIZE], const char *name);   /* private/ */
void tbs_product_log_dir(char path[TBS_PATH_SIZE], const char *name);         /* log/ */

/* The same for data/<directory>/<name>. */
void ks_hostdata_dir(char path[TBS_PATH_SIZE], const char *directory, const char *name);

/* The server components. They are installed unless the file config/client_only exists. */
#define TBS_COMP_SERVERS 1U

/* The bits of `components` that are installed on this host. */
unsigned tbs_product_comp_test(unsigned components);

const char *tbs_product_name(void);
const char *tbs_product_version(void);

/* Nonzero on success, with three texts that last as long as the process. */
int tbs_platform_info(const char **osname, const char **osversion, const char **machine);

/* Copies an environment variable and returns the buffer. Null when it is unset or does not fit. */
char *getenv_safe(const char *name, char *buffer, size_t size);

/* The versioning file system's own subdirectory for this host's settings: NORVANE_ZUNO_HOST_DIR, else empty. */
const char *zuno_get_host_config_dir(void);

/*
 * Nonzero when the user's command profile gives `option` to `command`. The profile is the file that NORVANE_PROFILE
 * names, else ~/.norvane_profile: lines of a command, an option and an optional argument. *argument is then that
 * argument or null, and valid until the calling thread's next call.
 */
int tbs_check_profile(const char *command, const char *option, const char **argument);

TBS_END_DECLS

#endif
