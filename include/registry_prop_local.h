/*
 * The host's own registry files, in the host configuration directory: rgy_hosts.conf names the default registry host
 * and its backups, and rgy_region.conf the default region. Each holds two words. A missing argument gives
 * TBS_ST_INVALID.
 */
#ifndef DORVIK_REGISTRY_PROP_LOCAL_H
#define DORVIK_REGISTRY_PROP_LOCAL_H

#include <stddef.h>

#include "kesp_base.h"
#include "tbs_decls.h"
#include "tbs_product.h"
#include "tls_impl.h" /* IWYU pragma: export */

TBS_BEGIN_DECLS

/* The path of rgy_hosts.conf. It stays the library's. */
const char *registry_configuration_pathname(void);

/* The path under which a rewrite keeps the previous file. TBS_ST_FAILED when it does not fit. */
kesp_status_t generate_backup_pathname(const char *path, char backup[TBS_PATH_SIZE]);

/*
 * Each reads the two words of its file, and stores their lengths with the terminator through the length places that are
 * not null. A missing word is empty. The
 * process default region, if set, stands in for the first region. TBS_ST_FAILED, with nothing copied, when the file
 * cannot be read or a word exceeds its buffer, RGY_HOSTNAME_SIZE or RGY_REGION_SIZE.
 */
kesp_status_t registry_prop_get_hostnames_local(size_t master_size, size_t backup_size, size_t *master_length,
                                                size_t *backup_length, char *master, char *backup);
kesp_status_t registry_prop_get_region_names_local(size_t size1, size_t size2, size_t *length1, size_t *length2,
                                                   char *region1, char *region2);

/*
 * Each replaces its file in one step and keeps the previous one as ".old". The lengths are not looked at; a null name
 * is written as an empty word. TBS_ST_FAILED, with the file unchanged, when a name is too long or holds white space,
 * when the second is given without the first (it would read back as the first), or when the file cannot be written.
 */
kesp_status_t registry_prop_set_hostnames_local(size_t master_length, size_t backup_length, const char *master,
                                                const char *backup);
kesp_status_t registry_prop_set_region_names_local(size_t length1, size_t length2, const char *region1,
                                                   const char *region2);

/*
 * Both override the default region for this process; null or "" ends that. TBS_ST_FAILED, with nothing changed, for a
 * name that is too long. TBS_ST_NO_COPY, with the override ended, when there is no storage.
 */
kesp_status_t registry_prop_set_process_default_region_local(const char *region);
kesp_status_t rgy_set_process_default_region(const char *region);

/*
 * The region that a user-region map gives the calling user: by name, else by primary group, else its default.
 * TBS_ST_FAILED, with nothing copied, when the map is unreadable or malformed, or gives no region that fits.
 */
kesp_status_t registry_prop_get_user_region(const char *map_path, size_t size, char *region);

/*
 * Both give a copy of the default registry host, to be released with stg_free. The first two arguments are not looked
 * at. The file is read once, and again after rgy_hostname_cache_inval.
 */
kesp_status_t rgy_get_server_host(int unused1, int unused2, char **host);
kesp_status_t rgy_get_server_host_sil(int unused1, int unused2, char **host);
kesp_status_t rgy_hostname_cache_inval(void);

/*
 * Points *region to the default region, which is valid until the thread's next call. In the web interface's server it
 * comes from the map that VNWEB_USER_REGION_MAPFILE names, when that is set.
 */
kesp_status_t rgy_get_default_region(const char **region);

/* Copies the default region. TBS_ST_INVALID when it does not fit. */
kesp_status_t rgy_fetch_default_region(size_t size, char *region);

TBS_END_DECLS

#endif
