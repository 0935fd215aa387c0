/* Which build of the library is loaded. */
#ifndef DORVIK_TBS_VERSION_ID_H
#define DORVIK_TBS_VERSION_ID_H

#include "tbs_decls.h"

TBS_BEGIN_DECLS

#define LIBDORVIKXDR_VERID_SIZE 256

/* Prints one line with the library's name, its version, the tag of a special build, and the build date. */
void libdorvikxdr_print_verid(void);

/* Writes the same line into a buffer; nothing when it is null. */
void libdorvikxdr_sprintf_verid(char buffer[LIBDORVIKXDR_VERID_SIZE]);

/* The nine lines of the framed notice, then null. They stay the library's. */
const char *const *libdorvikxdr_copyright_array(void);

TBS_END_DECLS

#endif
