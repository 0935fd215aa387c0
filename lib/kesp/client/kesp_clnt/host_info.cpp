#include "lib/kesp/client/kesp_clnt/broker.h"

using namespace dorvik;

void kesp_hostinfo_free(clnt_hostinfo_t *info) {
  if (info == nullptr) return;
  for (const auto field : kHostinfoFields) stg_free(info->*field);
}
