// Pieces of figures: a whole figure of the figure list, or its part between two points,
// in the figure's own direction or against it, or a straight piece between two points.
// Trimmed copies, boxes, middle points and distances of pieces; the parallel offset of
// single figures and the joining of offset chains.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "figures/figgroup.h"
#include "figures/linefigs.h"

namespace quillarc {

class CLoopTracer;  // the owner of boundaries: the figure list the pieces index into
struct CTraceNode;

class CBoundarySeg {
 public:
  void InitWhole(int index);
  void InitStart(int reverse, int hasStart, CDPoint point, int index);
  void SetEnd(int hasEnd, CDPoint point);
  // The cached figure, else the owner's figure at the index (null outside the list).
  CFigure* GetFigure(const CFigGroup* owner) const;
  // 1 with the piece's box; 0 when the piece has no figure.
  int GetBBox(CBBox* out, const CFigGroup* owner) const;
  // Representative points of the piece (up to 4); their number.
  int GetMidPoints(CDPoint out[4], const CFigGroup* owner) const;
  // The hit test of the piece; a straight piece answers as a line pt1-pt2.
  int DistanceTo(const CDPoint* p, int* index, double* dist2, const CFigGroup* owner) const;
  // Sets flags[k] for each point that lies on the piece; the number of flags set.
  int MarkPointsOnPiece(int n, const CDPoint* points, std::uint8_t* flags, const CFigGroup* owner) const;
  // A new figure that is the piece, or null.
  std::unique_ptr<CFigure> CreateFigure(const CFigGroup* owner) const;

  std::uint8_t reverse = 0;
  std::uint8_t whole = 0;
  std::uint8_t hasStart = 0;
  std::uint8_t hasEnd = 0;
  std::int32_t index = 0;
  CDPoint pt1;
  CDPoint pt2;
  CFigure* figure = nullptr;  // not owned
};

// Where a piece begins and ends, given the source's own beginning and end.
struct PieceEnds {
  int reverse = 0;
  int hasStart = 0;
  CDPoint start;
  int hasEnd = 0;
  CDPoint end;
};

void TrimLine(CDPoint begin, CDPoint end, const PieceEnds& piece, CFigLine* out);
std::unique_ptr<CFigArc> TrimArc(const CFigArc& source, const PieceEnds& piece);
std::unique_ptr<CFigArc> TrimCircleToArc(const CFigCirc& source, const PieceEnds& piece);
std::unique_ptr<CFigEArc> TrimOvalToEArc(const CFigOval& source, const PieceEnds& piece);
std::unique_ptr<CFigEArc> TrimEArc(const CFigEArc& source, const PieceEnds& piece);
// The box of the piece; other types than line, arc, circle, oval, elliptic arc and
// polyline leave the box unchanged.
void PieceBox(CFigure& fig, const PieceEnds& piece, CBBox* out);
int PieceMidPoints(const CFigure& fig, const PieceEnds& piece, CDPoint out[4]);
int PieceDistance(CFigure& fig, const PieceEnds& piece, const CDPoint* p, int* index, double* dist2);

// Moves the figure to its parallel at distance d: side < 0 is the side a positive quarter
// turn of the figure's direction reaches. 0 for types without a parallel and for sizes
// that would drop below 1e-6 (an arc of radius below 1e-6 is refused as well).
int OffsetFigure(CFigure& fig, int side, double d);
// Moves the end of f1 and the beginning of f2 to where their carriers meet (the point
// nearest f1's end); 0 when they do not meet or either has no end points.
int JoinAtIntersection(CFigure& f1, CFigure& f2);
void JoinChain(CFigGroup& group, int closed);
// An arc or elliptic arc stored in the positive sense is stored the other way round.
void NormalizeArcDirection(CFigure& fig);
// Exchanges a line's points, or an arc's or elliptic arc's ends with its direction.
void ReverseFigure(CFigure& fig);
// The unit tangent at a point of the figure in its own direction; 0 when there is none.
int TangentAt(const CFigure& fig, CDPoint p, CDPoint* out);
// The list's figures form loops of loopCounts[i] figures each: 1 when p lies inside
// their region (crossings of the scan line through p; slack widens the test).
int ContainsPointInLoops(const CFigGroup& list, CDPoint p, int loopCount, const int* loopCounts, double slack);

// Base words (not the serial) and, for styled curve figures, line type, width and
// recognised width (0 from a source without them).
void CopyStyle(const CFigure& source, CFigure& target);
// The running direction of a piece from P to X; 0 when X is not strictly inside an
// open figure.
int PointSide(const CFigure& fig, CDPoint p, CDPoint x, int* reverse);
// The piece from P to the projection of T (closed figures: in the sense R gives);
// 0 when T cannot be projected or the piece is empty.
int MakePieceBetween(const CFigure& fig, CDPoint p, CDPoint r, CDPoint t, int* reverse, int* whole, int* hasStart,
                     CDPoint* start, int* hasEnd, CDPoint* end);

// Sets the pick tolerance to t for the tests of the loop code; the matching pop puts
// back exactly the value the push found (pushes nest).
void PushLoopTolerance(double t);
void PopLoopTolerance();
double GetLoopTolerance();

// An ordered set of pieces grouped into loops, with a box. Pieces after the last loop
// are pending. Indices outside the arrays change nothing.
class CBoundary {
 public:
  void Reset();
  int GetSegCount() const { return static_cast<int>(m_segments.size()); }
  int GetLoopCount() const { return static_cast<int>(m_loopSizes.size()); }
  const CBoundarySeg& GetSeg(int i) const { return m_segments[static_cast<std::size_t>(i)]; }
  // The first piece of loop n and its size; -1 (size 0) for no such loop.
  int GetLoopStart(int n, int* size) const;
  void RecomputeBBox(CBBox* out);
  void GetRangeBBox(int first, int count, CBBox* out) const;
  // Straight pieces through the points (two points: their rectangle), closed back to
  // the first point; 0 for fewer than two points.
  int AddPolygonSegs(int count, const CDPoint* points, int index);
  int AddLoop(int count, const CDPoint* points, int index, int growBox);
  int AddSingleSegLoop(const CBoundarySeg& seg, const CBBox* box);
  int AppendBoundary(const CBoundary& other, int growBox);
  int AddSeg(const CBoundarySeg& seg, const CBBox* box);
  int RemoveSegs(int first, int count, int fixBox, CBBox* out);
  void TruncateSegs(int n);
  int RemoveLastSeg(int fixBox, CBBox* out);
  int RemoveLoop(int n, int fixBox, CBBox* out);
  int GetStartPoint(CDPoint* out) const;
  // Pending pieces of the figures first..first+count-1 of the group.
  void LoadFromGroup(const CFigGroup& group, int count, int first, const CBBox& box);
  // Orders the first count pieces into one chain (a complemented entry runs reversed):
  // 0 no chain, 1 open, 2 one closed figure, 3 closed.
  int OrderLoop(int count, int* order) const;
  int LoopKind(int n) const;
  // 1 when the point lies inside the loops, else -1 (also when a piece has no figure).
  int ContainsPoint(CDPoint p) const;
  // The first loop that holds the point, or -1.
  int FindLoopContaining(CDPoint p) const;
  // The first loop made of the same figures as the whole other boundary, each covering
  // the other, or -1.
  int FindLoop(const CBoundary& other) const;
  // Adds the other boundary as a loop when no loop equals it (unless only removing), or
  // removes the equal loop when removing or toggling: 1 added, -1 removed, 0 unchanged.
  int ToggleLoop(int remove, const CBoundary& other, int growBox, int unused, int toggle);
  // The position in order (entries complemented for reversed pieces; null: 0..count-1)
  // of the piece nearest the point, or -1.
  int NearestSeg(CDPoint p, int count, const int* order) const;
  // +1 or -1 for the side of the chain's running direction the point lies on; 0 unknown
  // (the chain cut at the point: CutAtPoint).
  int SideOfPoint(CDPoint p, int count, const int* order) const;
  // The chain's pieces offset and joined (closed for kind 3) as new figures appended to
  // out; the number of pieces, or 0 with nothing added (TraceForward).
  int OffsetChain(CFigGroup* out, int count, const int* order, int kind, int side, double d, CBoundary* result,
                  CBBox* resultBox) const;

  // ---- pieces the loop tracer builds ----
  // Appends a pending piece of node.to leaving the node's point.
  void AddSegFromNode(const CTraceNode& node);
  // Appends a pending whole-figure piece of node.to.
  void AddWholeSegFromNode(const CTraceNode& node);
  // Ends the last piece at the node's point (open again when that is the figure's own
  // end); 0 when the last piece is not of node.from.
  int CloseLastSegAt(const CTraceNode& node);
  // 1 when the node's point starts the first piece, -1 when it starts a later one but
  // the last, else 0.
  int FindNodeInSegs(const CTraceNode& node) const;

  CLoopTracer* owner = nullptr;
  CBBox box;

 private:
  const CFigGroup* Figures() const;

  std::vector<CBoundarySeg> m_segments;
  std::vector<int> m_loopSizes;
};

}  // namespace quillarc
