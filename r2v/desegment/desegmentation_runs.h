// Runs of the desegmentation passes: the junctions at which members enter and leave the run,
// and the combining of members that meet at a junction.
#pragma once

#include <algorithm>

#include "desegment/record_combining.h"
#include "junctions/junction_utilities.h"
#include "database/records.h"

// Asks for the junctions and accumulator of the link after r in its chain, so that they arrive
// while a pass works on r (the scan has already asked for that link itself). Read at the top
// of a pass's loop, where the chain is whole.
inline void Prefetch_next_link(const V_Record* r) {
  const V_Record* next = r->next;
  if (next == nullptr) return;
  __builtin_prefetch(next->u.link.start_junction);
  __builtin_prefetch(next->u.link.end_junction);
  __builtin_prefetch(next->u.link.regres);
}

// The members of a run record whether they run in the run's direction (flag 1) or against
// it. Run is a struct with members[], flags[], count and the run's end points and junctions.
template <class Run>
V_Record* Run_exit(const Run& run, int i) {
  return run.flags[i] ? run.members[i]->u.link.end_junction : run.members[i]->u.link.start_junction;
}
template <class Run>
V_Record* Run_entry(const Run& run, int i) {
  return run.flags[i] ? run.members[i]->u.link.start_junction : run.members[i]->u.link.end_junction;
}

// Combines consecutive members that meet at a junction (kind VR_COMBINE_LINES or _ARCS), the
// earlier absorbing the later, and takes the run's ends from its first and last members.
template <class Run>
void Merge_connected_members(Run& run, int kind) {
  for (int i = 0; i + 1 < run.count;) {
    V_Record* joint = Run_exit(run, i);
    if (joint == nullptr || joint != Run_entry(run, i + 1)) {
      ++i;
      continue;
    }
    int flag = run.flags[i];
    vrjunc::In_scan_object([&] { Combine_recs(run.members[i], run.members[i + 1], joint, kind, &flag); });
    run.flags[i] = flag;
    std::copy(run.members + i + 2, run.members + run.count, run.members + i + 1);
    std::copy(run.flags + i + 2, run.flags + run.count, run.flags + i + 1);
    --run.count;
  }
  if (run.count > 1) {
    const V_Record* first = run.members[0];
    const V_Record* last = run.members[run.count - 1];
    run.start_junction = Run_entry(run, 0);
    run.start = run.flags[0] ? V_Start_point(first, false) : V_End_point(first, false);
    run.end_junction = Run_exit(run, run.count - 1);
    run.end = run.flags[run.count - 1] ? V_End_point(last, false) : V_Start_point(last, false);
  }
}

// The composed record of the type for a run: linked into the scan object at once (so that the
// database frees it if a later allocation ends the job), with a copy of the run's accumulator,
// its members' weighted mean width, its ends and junctions; written into the first free owner
// slot of every member, which is marked owned and consumed (`mark`, or `mark_again` when it
// carried working flags before). The caller sets the carrier.
template <class Run>
V_Record* Compose_run(const Run& run, std::int16_t type, std::uint16_t mark, std::uint16_t mark_again) {
  V_Record* composed = V_Create_record(type);
  vrjunc::In_scan_object([&] { V_Link_record(composed); });
  V_LinkPixel& l = composed->u.link;
  l.regres = V_Create_regres();
  *l.regres = run.acc;
  l.width = Weighted_mean_width(run.members, run.count);
  l.pntlength = static_cast<std::uint16_t>(std::min(run.acc.count, 32767));
  V_Set_start_point(composed, run.start.x, run.start.y);
  V_Set_end_point(composed, run.end.x, run.end.y);
  l.start_junction = run.start_junction;
  l.end_junction = run.end_junction;
  for (int i = 0; i < run.count; ++i) {
    V_Record* m = run.members[i];
    for (V_Record*& slot : m->u.link.owner) {
      if (slot == nullptr) {
        slot = composed;
        break;
      }
    }
    const std::uint16_t consumed = (m->type & V_WORK_FLAGS) == 0 ? mark : mark_again;
    m->type = static_cast<std::uint16_t>(m->type | consumed | V_OWNED);
  }
  return composed;
}

// A run of the seed alone, running in the seed's direction.
template <class Run>
void Start_run(Run& run, V_Record* seed) {
  const V_LinkPixel& l = seed->u.link;
  run.start_junction = l.start_junction;
  run.end_junction = l.end_junction;
  run.start = V_Start_point(seed, false);
  run.end = V_End_point(seed, false);
  run.width = l.width;
  run.acc = l.regres != nullptr ? *l.regres : V_Regres{};
  run.members[0] = seed;
  run.flags[0] = 1;
  run.count = 1;
  run.front = 1;
}
