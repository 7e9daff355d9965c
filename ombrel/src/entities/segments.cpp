// The pieces of curves that tracing and clipping cut, from the curve's end points,
// parameters and nearest points. Points closer than 0.001 mm count as one.
#include "ombrel/geometry.h"
#include "ombrel/object.h"

namespace ombrel {

namespace {

// The distance is squared, so the limit is 0.001 squared.
bool Differ(const tagDVT2D& a, const tagDVT2D& b) { return kDistance2Dp2(&a, &b) > 0.000001; }

}  // namespace

// Sets reverse when the way from a to b runs against the parameter. Without end points, a travel
// of more than pi means the other way round is shorter. With end points, both are measured from
// the start: a at 0.2 and b at 0.7 run forward. Returns 0 when b is not strictly between the ends.
int CKObjMix::ckGetSegDir(tagDVT2D a, tagDVT2D b, unsigned char* reverse) {
  const tagDVT2D* e = ckGetTermVt();
  if (!e) {
    *reverse = ckGetDT(0, ckGetT(a), &b) > kPi;
    return 1;
  }
  const double t0 = ckGetT(e[0]), full = ckGetDT(0, t0, &e[1]);
  const double db = ckGetDT(0, t0, &b);
  *reverse = ckGetDT(0, t0, &a) > db;
  return db > 0 && db < full;
}

// Ends the piece at the point of the curve nearest to c. On a curve with end points, b is not
// used, and if that point is not strictly inside, the piece runs on to the end in the direction of
// travel.
int CKObjMix::ckGetTraceSeg(tagDVT2D a, tagDVT2D b, tagDVT2D c, unsigned char* reverse, unsigned char* whole,
                            unsigned char* hasStart, tagDVT2D* start, unsigned char* hasEnd, tagDVT2D* end) {
  tagDVT2D f = c;
  ckGetNearPrjVt(c, &f);
  const tagDVT2D* e = ckGetTermVt();
  *start = a;
  if (!e) {
    *end = f;
    ckGetSegDir(a, b, reverse);
    *whole = !Differ(a, f);
    *hasStart = *hasEnd = !*whole;
    return 1;
  }
  const tagDVT2D e0 = e[0], e1 = e[1];
  *whole = 0;
  if (!ckGetSegDir(a, f, reverse)) f = *reverse ? e0 : e1;
  *end = f;
  *hasStart = Differ(*start, *reverse ? e1 : e0);
  *hasEnd = Differ(*end, *reverse ? e0 : e1);
  // A piece without length fails, unless the curve's own ends meet and it can stand for the full
  // round.
  return !Differ(*start, *end) && Differ(e0, e1) ? 0 : 1;
}

// Takes c as it stands, without projecting it, and lets b choose the direction on both open and
// closed curves.
int CKObjMix::ckGetClipSeg(tagDVT2D a, tagDVT2D b, tagDVT2D c, unsigned char* reverse, unsigned char* whole,
                           unsigned char* hasStart, tagDVT2D* start, unsigned char* hasEnd, tagDVT2D* end) {
  if (ckType() == 7) {  // a hole is taken whole
    tagDVT2D features[16];
    const int n = ckGetFeatureVts(nullptr);
    if (n > 0 && n <= 16) ckGetFeatureVts(features);
    *reverse = 0, *whole = 1, *hasStart = *hasEnd = 0;
    *start = *end = n > 0 && n <= 16 ? features[0] : a;
    return 1;
  }
  *start = a, *end = c;
  ckGetSegDir(a, b, reverse);
  const tagDVT2D* e = ckGetTermVt();
  if (!e) {
    *whole = !Differ(a, c);
    *hasStart = *hasEnd = !*whole;
    return 1;
  }
  const tagDVT2D e0 = e[0], e1 = e[1];
  *whole = 0;
  *hasStart = Differ(*start, *reverse ? e1 : e0);
  *hasEnd = Differ(*end, *reverse ? e0 : e1);
  return !Differ(*start, *end) && Differ(e0, e1) ? 0 : 1;
}

}  // namespace ombrel
