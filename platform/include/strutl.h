/* Texts. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_STRUTL_H
#define DORVIK_STRUTL_H

#include <stddef.h>
#include <sys/types.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/*
 * Reads a decimal number, with white space around it. A closing K multiplies it by 1024 and an M by 1024 * 1024, in
 * either case. TBS_ST_INVALID for any other text, and for a number that does not fit.
 */
tbs_status_t strutl_kstr_or_str_to_long(const char *text, long *number);

/* A whole file as a text to release with stg_free; null when it cannot be read. */
char *strutl_read(const char *path);

/* Arguments of strutl_write_new for a file that replaces none: the access that a file made by fopen gets. */
#define STRUTL_NEW_MODE ((mode_t)(-1)) /* 0666 less the umask */
#define STRUTL_NEW_OWNER ((uid_t)(-1)) /* the process's own */
#define STRUTL_NEW_GROUP ((gid_t)(-1)) /* the process's own */

/*
 * Replaces the file at `path` with one whose whole contents are `text`. Readers see the old file or the new one, never
 * a part of either, and processes that replace the same file at the same time each install a whole file of their own.
 * The text goes to a new file that this call makes in the same folder, under a name that no other write uses; that file
 * is forced to disk and renamed over `path`, and the folder is forced to disk after. A link at `path` is replaced,
 * never written through, and no file that was there before is ever opened. A folder that the process cannot open, to
 * sync it, fails the write before anything is made.
 *
 * `mode` (its permission bits), `owner` and `group` are given to the new file; pass those of the file that it replaces,
 * so that whoever could read that one can read this one. Only a privileged process can give a file away: for another,
 * an owner other than itself is passed over and the file stays its own. A group that the process may not give fails
 * the write with EPERM (TBS_ST_NO_ACCESS), and the old file stays: the process's own group would show the text to
 * others and hide it from the group that could read it.
 *
 * When `backup` is not null, a copy of the file at `path` is left there in place of what stood there, once the new file
 * is whole and just before the rename, so that a write that fails leaves the backup as it was. A first write has
 * nothing to copy, and a copy that cannot be made does not fail the write.
 *
 * After a failure errno tells why, the file at `path` is as it was, and nothing that this call made is left. The one
 * exception is a failed sync of the folder: the new file is then in place but might not outlive a crash.
 */
tbs_status_t strutl_write_new(const char *text, const char *path, const char *backup, mode_t mode, uid_t owner,
                              gid_t group);

/*
 * Replaces a file as strutl_write_new does, giving the new one the mode, owner and group of the one at `path`, or
 * those of a file that replaces none when there is no file there.
 */
tbs_status_t strutl_rewrite(const char *text, const char *path);

TBS_END_DECLS

#endif
