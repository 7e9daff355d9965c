// Closed links and overlapping owners after desegmentation (pixel form): owned links that
// close on a junction without belonging to a closed composed record are deleted, and every
// pair of composed records owning one link is settled so that each link keeps at most one
// of them: a shared tip is split at a new node, a composed record lying wholly inside the
// other is deleted, and two that overlap along a stretch are cut back to a common junction
// or to a new node.
#pragma once

void Remove_closed_links();
