// Junction processing of a result database: choosing the owner of contested pieces, the
// conversion to extended-integer form, and the passes that make every junction exact
// (link ends meet in one point or the junction is broken up, links are refitted through
// their new ends, a link ending on another's interior splits it there, crossovers are
// dissolved, composed records are rebuilt from their pieces, closed arcs become lines).
//
// All of it works on the database in use and its current object (database/records.h). Internal
// inconsistencies end the job through Err_Rtn with code 59 after the junction concerned
// has been stored in the engine context's fault marker.
#pragma once

#include <cstdint>

#include "rastkit/rastkit.h"
#include "database/integer_geometry.h"
#include "database/records.h"

// Working flags in the low bits of the type word.
inline constexpr std::uint16_t VJ_START_PLACED = 0x001;  // on a junction: made by junction processing
inline constexpr std::uint16_t VJ_END_PLACED = 0x002;
inline constexpr std::uint16_t VJ_START_EXACT = 0x004;
inline constexpr std::uint16_t VJ_END_EXACT = 0x008;
inline constexpr std::uint16_t VJ_PAIRED = 0x010;
inline constexpr std::uint16_t VJ_SHARED = 0x020;
inline constexpr std::uint16_t VJ_ASIDE = 0x040;
inline constexpr std::uint16_t VJ_FIXED = 0x080;
inline constexpr std::uint16_t VJ_NEW_JUNCTION = 0x001;

inline constexpr int VJ_INTERNAL_ERROR = 59;

// --- Preparation ----------------------------------------------------------------------

// A piece of types 1 to 3 claimed by several composed records keeps the claimant whose
// accumulator holds most points (the earlier on ties).
void Select_dominant_owners();
// Rewrites every record from pixel form into extended-integer form and sets the
// intersection tolerance to 1024.
void Convert_db_to_extended_integer();

// --- Driver ---------------------------------------------------------------------------

void Process_junctions();
// A line cut at a junction with an arc whose free end piece lies along that arc's stroke (a
// line that ran on into its fillet) ends at the junction: the piece is dropped and its
// composed line ends where the arc starts.
void Trim_line_ends_along_arcs();
// Line-arc joints close: a joint a line shares with an arc moves onto the arc's circle (the
// arc is handed out by centre and radius, so a joint beside the circle opened by the
// difference), and a line and an arc whose free ends (junctions holding nothing else) stop
// short of each other where the line touches the arc's circle (a stroke broken by noise at
// its fillet) meet there: both ends move to the touching point, on the circle. With the
// page's image, an arc whose side comes within half the stroke of its circle at their joint
// is first fitted again from its ink as a circle touching that side.
void Close_line_arc_joints(rastImage image = nullptr);
// An arc that leaves a line from its side, the line running on past it (a screw's shank
// leaving its head): its trace stops where its ink parts from the line's, a tenth of its sweep
// or more before the point where it touches the line. Where the line touches the arc's circle
// within half the stroke, at a point two strokes or more from the line's ends and within half
// the radius of the arc's end, neither of the line's ends lies on the circle (a chord of it),
// the arc's end lies within one and a half strokes of the line and its junction holds it alone
// or with that line only, the arc is fitted again from its ink clear of the line (with the
// page's image) and its end moves onto the circle where the line touches it, over ink; a line
// alone at its other end that touches the new circle within half a pixel meets it there.
void Join_arcs_leaving_lines_from_their_side(rastImage image = nullptr);
// Without junction processing (the gap closer off): an arc that leaves a line tangentially
// from its side, the line alone sharing its end's junction (ending there or running through
// it) and touching its circle at its end, took the ink the two strokes share in its fit and
// came out wide. It is fitted again from its own
// ink (Fit_arc_beside_line), and each of its ends that a line touching the new circle shares
// meets that line's end where the line touches it. So does the end of any other arc that a
// line alone shares, ending there, when the line touches its circle within half a pixel, its
// far end lies off the circle and both ends move over ink: a fillet's traced ends stop where
// its ink and its sides' part, short of where they touch.
void Fit_arcs_beside_lines(rastImage image);
// A fillet between two lines, each alone sharing one of its ends' junctions and ending
// there, each touching its circle (within the stroke) near that end and running away from
// it: its circle is fitted again touching both lines' carriers (Fit_fillet_between_sides)
// and its ends and the lines' meet where the lines touch it, when they move over ink. A
// line (or a line-like arc) between two longer lines, turning the same way at both joints
// and by 10 to 75 degrees in all, becomes such a fillet when the fillet fits the ink along
// it at least twice as well as the three lines.
void Fit_fillets_between_lines(rastImage image);
void Resolve_junctions();
void Finish_junction_processing();
// Arcs and composed arcs whose ends lie within one pixel in x and in y become lines.
void Convert_closed_arcs();
// Whether an arc whose ends meet is a whole circle (its points run round at least half of it).
bool Closed_arc_is_circle(const V_LinkExtended& x);

// --- Work state and small operations --------------------------------------------------

// Fills the links and specials of the work state; 0 when a capacity would be exceeded.
int Collect_junction_links(V_Record* junction);
void Clear_junction_moves();
// Refits every line and arc whose end was placed exactly.
void Update_moved_records();
void Take_owner_geometry(V_Record* piece, V_Record* owner);
void Orient_arc_ends(V_Record* arc, vr_int cx, vr_int cy, vr_int sx, vr_int sy, vr_int ex, vr_int ey);
void Convert_arc_to_line(V_Record* arc);

// Link length in whole pixels and the squared reaches derived from it.
std::int64_t Link_length(const V_Record* link);
double Link_tolerance_sq(const V_Record* link);
double Crossing_reach_sq(const V_Record* link, const V_Record* other);

// --- Placing link ends ----------------------------------------------------------------

void Set_link_end(V_Record* junction, V_Record* link, vr_int x, vr_int y, bool exact, V_Record* other);
void Clear_link_end_placed(V_Record* junction, V_Record* link);
void Snap_link_end_to_carrier(V_Record* junction, V_Record* link);
bool Point_near_junction(vr_int x, vr_int y, V_Record* junction);
// 0 none, 1 a crossing point, 2 a touching point.
int Intersect_link_pair(V_Record* junction, V_Record* a, V_Record* b, vr_int* ox, vr_int* oy);

void Resolve_two_links(V_Record* junction, V_Record* a, V_Record* b);
void Resolve_many_links(V_Record* junction);
void Split_crowded_junction(V_Record* junction);
void Resolve_link_and_crossing(V_Record* junction);
void Move_junction_to_link_end(V_Record* junction, V_Record* link);
void Resolve_two_links_apart(V_Record* junction, V_Record* a, V_Record* b);

void Create_crossing_junctions(V_Record* junction);
void Resolve_single_crossing(V_Record* junction);
void Resolve_multiple_crossings(V_Record* junction);

// --- New junctions and splitting ------------------------------------------------------

V_Record* New_junction(vr_int x, vr_int y, int nlinks);
V_Record* New_end_junction(V_Record* junction, V_Record* link);
V_Record* New_pair_junction(vr_int x, vr_int y, V_Record* a, V_Record* b);
void Add_to_new_blob(V_Record* link);
void Add_split_point(V_Record* record, V_Record* junction);
void Create_split_junctions(V_Record* junction);
void replace_junction(V_Record* junction);
void re_order_split_line(V_Record* record);
void Insert_split_pieces(V_Record* record);
// Moves b's links and shapes to a and deletes b; every record naming b names a after.
void Merge_junctions(V_Record* a, V_Record* b);
