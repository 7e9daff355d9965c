// The figure analysis of a dimension block: the block's entities as a flat list
// of groups, cut into straight segments that meet at nodes, with the arrow
// heads, dots and rings drawn at their ends; the linear, diameter and angular
// analyses read their dimension's definition points from that picture.
//
// One analysis context exists in the engine; analyses run one after another on
// the job's thread and are not re-entrant. Coordinates in the tables are the
// list's coordinates plus the context's offset point. Every refusal logs its
// reason (block name first) and makes the analysis return false.
#pragma once

#include <cstdint>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly::dim {

// One group of the analysis list. Reals hold the value as it reads back from
// its "%-15.12le" text (13 significant digits), integers their value; code 0
// starts an entity (its DatType in `value`), code -1 ends the list.
struct DimGroup {
  int32_t code;
  int32_t value;
  double real;
  const char* text;  // pool text of string groups, else null
};

enum SegmentRole {
  kRoleUndefined = 0,
  kRoleArrowSide = 1,
  kRoleDimensionLine = 2,
  kRoleExtensionLine = 3,
  kRoleTriangleSide = 4,  // side of a closed triangle head, or the base line of an arrow head
  kRoleNewArrowSide = 8,
  kRoleRemoved = 9
};

// Where a crossing lies on a segment: 1 at an end, 2 inside, 3 beyond.
struct SegmentCrossing {
  int cls;
  Point2D at;
  int other;
};

struct FigureSegment {
  int start, end;   // nodes
  double angle;     // direction in degrees, [0, 180)
  double constant;  // y at x = 0, or x at y = 0 for a steep segment
  int role;         // SegmentRole
  SegmentCrossing crossings[4];
  int crossingCount;
};

struct NodeLink {
  int segment;
  int end;  // 0 the segment's start meets here, 1 its end
};

struct FigureNode {
  NodeLink links[10];
  int count;
  double x, y;
  int state;  // 9 merged into another node or consumed
};

struct ArrowHead {
  int tip;
  int corners[2];
  int sides[2];
  int state;  // 0 counted, 1 first head of a closed triangle, 9 its twins
  double cx, cy;
};

// Circle terminators: 1 ring of zero width, 2 filled dot, 3 ring with a hole,
// 4 dot drawn as a regular polygon.
struct CircleTerminator {
  double x, y, size;
  int kind;
};

// A terminator slot: 9 none, 1 circle, 2 block (INSERT), 3 arrow head, 8
// polygon dot; after fitExtensionLines 8 reads as 1 and 9 as 0.
struct TerminatorSlot {
  int kind;
  double x, y, size;
  char name[63];
  int head;  // the arrow head of a kind-3 slot
};

inline constexpr int kMaxSegments = 50;
inline constexpr int kMaxNodes = 100;
inline constexpr int kMaxLinksPerNode = 10;
inline constexpr int kMaxArrowHeads = 50;
inline constexpr int kMaxCircles = 4;

struct DimContext {
  char blockName[63];
  double distTol;
  double angTol;  // DIM_ACC_ANG in radians, compared with differences in degrees
  Point2D offset;
  int guessedMode;
  // The list.
  DimGroup* list;
  int listCount;
  int listCapacity;
  // Fixed lengths: the overshoot of an extension line past its dimension line,
  // the origin offset, and the size of a terminator slot with nothing in it.
  double overshoot;
  double originOffset;
  double defaultTerminatorSize;
  // The element tables.
  FigureSegment segments[kMaxSegments];
  int segmentCount;
  FigureNode nodes[kMaxNodes];
  int nodeCount;
  ArrowHead heads[kMaxArrowHeads];
  int headCount;
  CircleTerminator circles[kMaxCircles];
  int circleCount;
  double textHeight;
  TerminatorSlot slots[2];
  int slotsUsed;
  // The first ARC of the list (centre with the offset) and the number of distinct arcs.
  Point2D arcCentre;
  double arcRadius;
};

DimContext& context();
// Sets the tolerances, offset, guessed mode and fixed values for one analysis.
void startAnalysis(const char* blockName, Point2D offset, double distTol, double angTol, int guessedMode);
// Appends the text to the job log.
void logDimNote(const char* text);

// ---- the list
// Empties the list (its storage is kept until freeDimGroupList).
void clearDimGroupList();
void appendDimGroup(const DimGroup& g);
void freeDimGroupList();
// The index of the group of the code within the entity starting at entity
// (its code-0 group), -1 when not there.
int findDimGroup(int entity, int code);
double groupReal(int entity, int code, double def);
int groupInt(int entity, int code, int def);
// A point of the list (codes c and c + 10) plus the offset.
Point2D groupPoint(int entity, int code);
// The next entity start after index i (-1 to begin), -1 at the end.
int nextEntity(int i);
int entityType(int entity);

// ---- figure elements
bool collectFigureElements(int mode, double* textHeight);
bool readFigureEntities(int mode, double* textHeight);
bool addFigureSegment(Point2D a, Point2D b, int kindIndex);
bool addWidthTerminator(Point2D a, Point2D b, double width);
bool mergeCollinearSegments(int mode);
bool mergeCoincidentNodes();
bool findArrowHeads();
bool detectArrowHeadAtNode(int node);

int nextLiveSegment(int i);
int nextSegmentWithRole(int i, const int* roles);
int nextLiveNode(int i);
int countUndefinedLines();

int compareSegmentsByDirection(const FigureSegment& a, const FigureSegment& b);
int compareNodesByPosition(const FigureNode& a, const FigureNode& b);
int compareSegmentsByLength(int a, int b);
void sortSegments(int (*compare)(const FigureSegment&, const FigureSegment&));
void sortNodes();

Point2D nodePoint(int node);
double segmentLength(int segment);
// The direction (degrees in [0, 180)) and line constant of the line a-b, as for segments.
void lineAngleAndConstant(Point2D a, Point2D b, double* angle, double* constant);

// ---- geometry with the context's tolerances
bool segmentParameter(Point2D a, Point2D b, Point2D p, double* t);
bool projectOnSegmentLine(Point2D a, Point2D b, Point2D p, Point2D* foot);
bool intersectionParameters(Point2D a, Point2D b, Point2D c, Point2D d, double* t, double* u);
bool classifySegmentCrossing(int s1, int s2, double tol, Point2D* at, int* cls1, int* cls2);
bool classifyCrossing(Point2D a, Point2D b, Point2D c, Point2D d, double tol, Point2D* at, int* cls1, int* cls2);
double distanceToLineOrPoint(Point2D a, Point2D b, Point2D p);
// The crossing of the lines a-b and c-d; fractions of the second line from c and from d.
bool intersectLinesWithParameters(Point2D a, Point2D b, Point2D c, Point2D d, Point2D* at, double* fromC,
                                  double* fromD);
bool intersectSegmentLines(Point2D a, Point2D b, Point2D c, Point2D d, Point2D* at);

// ---- terminators (shared by the linear, diameter and angular analyses)
struct TerminatorCount {
  int found;  // circles, CIRCLEs and INSERTs (polygon dots excluded)
  int arcs;   // distinct ARCs
};
TerminatorCount collectTerminators();
int countTerminators(int found);
double arrowApexAngle(int head);
bool sameTriangle(int h1, int h2);
// The tip node of the head, a closed triangle turned to its corner nearest the
// reference (mode 1, 2: the line a-b; mode 3: the circle about a of radius r); -1 refused.
int orientClosedTriangle(int head, int mode, Point2D a, Point2D b, double radius);

// ---- linear and diameter analysis
struct LinearResult {
  Point2D d1, d2, e1, e2;
  bool extension[2];
  int subKind;  // 0 straight, 4 oblique with equal offsets, 5 other oblique
  double oblique;
};
bool analyseLinearFigure(LinearResult& out);
bool classifyLinearFigure(int mode, Point2D* d1, Point2D* d2);
bool analyseDiameterFigure(Point2D* d1, Point2D* d2);

// ---- angular analysis
struct AngularResult {
  Point2D t[2], p[2];
  Point2D centre, arcPoint;
  double radius;
  bool hasArcPoint;
};
bool analyseAngularFigure(AngularResult& out);

}  // namespace tessaly::dim
