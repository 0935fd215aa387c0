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

/*
 * A whole file as a text to release with stg_free; null when it cannot be read or is no regular file. A link is
 * followed; a FIFO or a device is not waited on.
 */
char *strutl_read(const char *path);

/* Arguments of strutl_write_new for a file that replaces none: the access that a file made by fopen gets. */
#define STRUTL_NEW_MODE ((mode_t)(-1)) /* 0666 less the umask */
#define STRUTL_NEW_OWNER ((uid_t)(-1)) /* the process's own */
#define STRUTL_NEW_GROUP ((gid_t)(-1)) /* the process's own */

/*
 * Replaces the file at `path` with one whose whole contents are `text`. Readers see the old file or the new one, never
 * a part of either, and processes that replace the same file at the same time each install a whole file of their own.
 * The text goes to a new file that this call makes in the same folder, unnamed until it is whole where the file system
 * allows it and then under a short name that no other write uses and that fits whatever the file's name; that file is
 * forced to disk and renamed over `path`, and the folder is forced to disk after. Nothing that stands at `path` is
 * written through, read through a link, or opened in a way that could wait: a link, a FIFO or a device there is
 * replaced. A folder that the process cannot open, to sync it, fails the write before anything is made. A writer that
 * is killed leaves nothing beside the file, save when it dies in the moments between naming its files, just before the
 * renames that end the write, and the last of those renames: a name of its own then stays, and `backup` may still hold
 * the file before the one replaced. Each write takes away the names that writers of its own process namespace left so
 * and that are gone, and nothing else; a writer that cannot tell its namespace takes none away.
 *
 * `mode` (its permission bits), `owner` and `group` are given to the new file; pass those of the file that it replaces,
 * so that whoever could read that one can read this one. Only a privileged process can give a file away: for another,
 * an owner other than itself is passed over and the file stays its own. A group that the process may not give fails
 * the write with EPERM (TBS_ST_NO_ACCESS), and the old file stays: the process's own group would show the text to
 * others and hide it from the group that could read it.
 *
 * When `backup` is not null, it names a path in the same folder where the regular file that stood at `path` is kept
 * once the new file is in its place: as a second link to that file, or, where it may not be linked, as a whole copy
 * that is given its mode, owner and group as the new file is given them. It is made under a name of its own and renamed
 * over `backup`, so that from the first backup on a reader, or a write after a kill at any moment, finds a whole file
 * there. A first write, or one that replaces what is no regular file, keeps no backup; a backup that cannot be made
 * leaves `backup` as it was and does not fail the write.
 *
 * After a failure errno tells why, the files at `path` and at `backup` are as they were, and nothing that this call
 * made is left. The one exception is a failed sync of the folder: the new file and the backup are then in place but
 * might not outlive a crash.
 */
tbs_status_t strutl_write_new(const char *text, const char *path, const char *backup, mode_t mode, uid_t owner,
                              gid_t group);

/*
 * Replaces a file as strutl_write_new does, giving the new one the mode, owner and group of the regular file at `path`
 * (a link there is not followed), or those of a file that replaces none when there is no regular file there.
 */
tbs_status_t strutl_rewrite(const char *text, const char *path, const char *backup);

TBS_END_DECLS

#endif
