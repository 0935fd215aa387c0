/*
 * Command lines as text.
 *
 * White space separates words. Single quotes enclose text that is taken as it stands. Within double quotes \" \\ \n
 * and \r are escapes. Outside quotes a backslash protects white space, a quote or a backslash. Any other backslash is
 * an ordinary character.
 *
 * Pointers must not be null unless a function says otherwise.
 */
#ifndef DORVIK_CLP_H
#define DORVIK_CLP_H

#include <stdint.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/*
 * Splits a text into words. The caller releases each word and the vector with stg_free; without words the vector is
 * null. TBS_ST_INVALID for an unclosed quote, or TBS_ST_NO_STORAGE; the outputs are then untouched.
 */
tbs_status_t clp_parse_string(const char *text, uint32_t *argc, char ***argv);

/*
 * Joins words into one line that clp_parse_string splits into the same words; release it with stg_free.
 * A null word is empty. TBS_ST_INVALID for words without a vector, or TBS_ST_NO_STORAGE.
 */
tbs_status_t clp_argv_to_string(uint32_t argc, char *const *argv, char **text);

TBS_END_DECLS

#endif
