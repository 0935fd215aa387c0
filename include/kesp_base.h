/* What every module of the library shares: the status type and the message tables. */
#ifndef DORVIK_KESP_BASE_H
#define DORVIK_KESP_BASE_H

#include "imsg.h"
#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* TBS_ST_OK, or the reason for a failure. Statuses of a broker and of the platform pass up unchanged. */
typedef tbs_status_t kesp_status_t;

/* The texts that the library does not print itself belong to the programs that share a table, and are empty here. */
typedef imsg_table_t kesp_msg_table_t;

extern const kesp_msg_table_t _kesp_kesp_msg_table;
extern const kesp_msg_table_t _bldsvr_kesp_msg_table;
extern const kesp_msg_table_t _clnt_list_kesp_msg_table;
extern const kesp_msg_table_t _registry_kesp_msg_table;
extern const kesp_msg_table_t _kesp_knob_kesp_msg_table;
extern const kesp_msg_table_t _clnt_timezone_kesp_msg_table;
extern const kesp_msg_table_t _poolmap_kesp_msg_table;
extern const kesp_msg_table_t _sched_kesp_msg_table;

TBS_END_DECLS

#endif
