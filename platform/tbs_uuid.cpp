#include "tbs_uuid.h"

#include <uuid/uuid.h>

#include "tbs_status.h"

int tbs_uuid_cmp(const tbs_uuid_t *a, const tbs_uuid_t *b) { return uuid_compare(a->bytes, b->bytes); }

int tbs_uuid_eq(const tbs_uuid_t *a, const tbs_uuid_t *b) { return tbs_uuid_cmp(a, b) == 0; }

char *tbs_uuid_to_str(const tbs_uuid_t *uuid, char buffer[TBS_UUID_STR_SIZE]) {
  if (uuid == nullptr) return nullptr;
  uuid_unparse_lower(uuid->bytes, buffer);
  return buffer;
}

tbs_status_t tbs_str_to_uuid(const char *text, tbs_uuid_t *uuid) {
  tbs_uuid_t parsed{};
  if (text == nullptr || uuid == nullptr || uuid_parse(text, parsed.bytes) != 0) return TBS_ST_INVALID;
  *uuid = parsed;
  return TBS_ST_OK;
}
