// Consistency check of a result database: every broken invariant of the record graph is
// reported as one line beginning "DBG: " (chain links, record types per chain, junction
// positions and continue records, back references between junctions and links,
// crossovers, curves, polylines and linestyles, value ranges of widths and coordinates).
//
// The check runs only while junction processing has marked a junction at fault (the
// engine context's fault_junction); otherwise the database counts as consistent unread.
// DBG_vr_check_groups runs the groups whatever the marker. Groups run in order: chain
// structure, junctions, links seen from the junctions, link records; the first group that
// reports anything ends the check. The check has a scan of its own and changes nothing.
#pragma once

#include <cstdint>

#include "database/database.h"

// Where report lines go: standard output unless a sink is installed.
using VrDebugSink = void (*)(const char* line, void* context);
// Installs a sink (null restores standard output).
void DBG_Set_sink(VrDebugSink sink, void* context);

// Level 351 for a database whose junctions were processed, else 350; on a finding logs
// a warning naming the call. 1 consistent, 0 not. source and line are not used.
int DBG_vr_data_consistent(const char* source, long line, VrDatabase* db);
// 1 for a database without objects; else the check on the database (bound for the call).
int DBG_vr_check_database(VrDatabase* db, std::uint16_t level);
// The check over the database in use: 1 at once while no junction is marked at fault.
int DBG_vr_check(std::uint16_t level);
// The four groups over the database in use, with or without a fault marker. At levels up
// to 214 a junction listing a link more often than its topology allows is reported.
int DBG_vr_check_groups(std::uint16_t level);
// As V_Get_topo_ref; a record that is not a junction ends the job (Err_Rtn_57).
V_Record* DBG_Get_topo_ref(V_Record* junction, std::int16_t i);
