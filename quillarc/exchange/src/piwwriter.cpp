/*
 * Turns a figure list into a drawing file through the Omb library. Write opens the drawing, and
 * Run registers the layers and then sends the figures in list order, before an optional image is
 * attached and the file is written. For each figure in the supported type range, SetAttributes
 * fills the line kind, colour and layer that the drawing calls then pass on, so it has to run
 * first. The first failing call stops the conversion and its error text is kept. Figures that
 * cannot be expressed are counted as omissions and do not fail the run.
 */
#include "exchange/piwwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "ombrant/ombrant.h"
#include "qbase/files.h"
#include "textlines.h"

namespace quillarc {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTextGapFactor = 0.28;
constexpr const char* kTypeLayerNames[9] = {"LINE",     "ARC",  "CIRCLE", "TEXT", "ARROW",
                                            "POLYLINE", "OVAL", "EARC",   "FILL"};
constexpr int kNumberedLayers = 24;

// The layer of a figure type in the layer mode by type (named as kTypeLayerNames).
int TypeLayer(int type) {
  // The result counts from one while Layers registers from zero, so a text gives 4 and its name
  // TEXT stands at index 3. Changing the order of the names means changing this mapping too.
  switch (type) {
    case kFigText: return 4;
    case kFigArrow: return 5;
    default: return type;  // line 1, arc 2, circle 3, polyline 6, oval 7, elliptic arc 8, fill 9
  }
}

// Colours 4 and 5 trade places between the program's table and the drawing's.
int Exchanged(int colour) { return colour == 4 ? 5 : colour == 5 ? 4 : colour; }

}  // namespace

// One Write: the conversion, the current figure's attribute block and the group state.
class CPiwWriter::Run {
 public:
  // The page height is in unscaled figure units; it is multiplied by the scale wherever y is
  // flipped.
  Run(const CPiwWriter& w, CFigGroup& figures, double pageHeight, double s)
      : w_(w), p_(w.m_params), figures_(figures), H_(pageHeight), s_(s) {}

  bool Layers(std::span<const OutputLayer> layers) {
    switch (p_.CNVTYPE) {
      case 1: {
        // The smaller of the two counts keeps the index inside the span when the writer's count
        // exceeds the layers passed in.
        const int n = std::min<int>(w_.m_layerCount, static_cast<int>(layers.size()));
        for (int i = 0; i < n; ++i) {
          const OutputLayer& l = layers[static_cast<std::size_t>(i)];
          if (!Ok(OmbAddLayer(static_cast<std::uint16_t>(i), l.name.c_str(), static_cast<int>(l.flags)))) return false;
        }
        return Ok(OmbEndLayers(w_.m_currentLayer));
      }
      case 2:
        for (int i = 0; i < 9; ++i)
          if (!Ok(OmbAddLayer(static_cast<std::uint16_t>(i), kTypeLayerNames[i], 1))) return false;
        return Ok(OmbEndLayers(0));
      case 3:
        for (int i = 0; i < kNumberedLayers; ++i)
          if (!Ok(OmbAddLayer(static_cast<std::uint16_t>(i), "", 1))) return false;
        return Ok(OmbEndLayers(0));
      // Any other mode puts everything on one layer, which takes the first layer's name, or an
      // empty one when the list is empty.
      default: return Ok(OmbAddLayer(0, layers.empty() ? "" : layers[0].name.c_str(), 1)) && Ok(OmbEndLayers(0));
    }
  }

  // With OUTBLOCK 1, a group head closes the group before it and opens its own, members stay
  // inside, and a figure outside any group closes it. The list head, member, plain, head gives
  // Group0 with two figures, a plain figure and then Group1, which the return statement closes.
  bool Figures() {
    int groupCount = 0;
    bool open = false;
    for (int i = 0; i < figures_.GetCount(); ++i) {
      const CFigure* fig = figures_.GetAt(i);
      if (!fig) continue;
      if (p_.OUTBLOCK == 1) {
        if (fig->IsGroupHead()) {
          if (open && !Ok(OmbEndGroup())) return false;
          CBBox box;
          int last = 0;
          figures_.GetGroupExtent(i, &box, &last);
          // The origin is the box's lower left corner once y points up, hence maxy: with page
          // height 100, scale 1 and a box from y 20 to 30, it lies at y 70.
          const double origin[2] = {box.minx * s_, H_ * s_ - box.maxy * s_};
          char name[24];
          std::snprintf(name, sizeof name, "Group%1d", groupCount++);
          if (!Ok(OmbBeginGroup(origin, name))) return false;
          open = true;
        } else if (!fig->IsGroupMember() && open) {
          if (!Ok(OmbEndGroup())) return false;
          open = false;
        }
      }
      if (!Figure(*fig)) return false;
    }
    return !open || Ok(OmbEndGroup());
  }

  const std::string& Error() const { return error_; }
  const Omissions& Omitted() const { return omitted_; }
  // Every library call's result is checked, so a drawing the library could not build is never
  // reported as written.
  bool Ok(int result) {
    // Only the first failure sets the text, so a later one cannot hide the cause.
    if (!result && error_.empty()) error_ = OmbGetLastError();
    return result != 0;
  }

 private:
  struct Pt {
    double v[2];
  };
  // Scales a point and turns the y axis up. With height 100 and scale 2, the point (10, 30)
  // becomes (20, 140).
  Pt P(CDPoint p) const { return {{p.x * s_, H_ * s_ - p.y * s_}}; }

  bool Figure(const CFigure& fig) {
    const int type = fig.GetType();
    if (type < kFigLine || type > kFigFill) return true;
    int lineType = 0, width = 0;
    // Texts and fills keep line type 0 and width 0, as their line style is not asked for.
    if (type != kFigText && type != kFigFill) fig.GetLineStyle(&lineType, &width);
    SetAttributes(fig, type, lineType, width);
    switch (type) {
      case kFigLine: {
        const auto& l = static_cast<const CFigLine&>(fig);
        return Line(l.m_start, l.m_end);
      }
      case kFigArc: {
        const auto& a = static_cast<const CFigArc&>(fig);
        // Direction 1 describes the complementary arc with the same points.
        const bool back = a.m_direction == 1;
        const Pt c = P(a.m_centre), p0 = P(back ? a.m_end : a.m_start), p1 = P(back ? a.m_start : a.m_end);
        return Ok(OmbArc(c.v, a.m_radius * s_, p0.v, p1.v, kind_, colour_, layer_));
      }
      case kFigCircle: {
        const auto& c = static_cast<const CFigCirc&>(fig);
        return Ok(OmbCircle(P(c.m_centre).v, c.m_radius * s_, kind_, colour_, layer_));
      }
      case kFigArrow: {
        const auto& a = static_cast<const CFigArrow&>(fig);
        return Line(a.m_p[0], a.m_p[1]) && Line(a.m_p[1], a.m_p[2]);
      }
      case kFigText: return Text(static_cast<const CFigText&>(fig));
      case kFigPoly: {
        const auto& poly = static_cast<const CFigPoly&>(fig);
        const std::size_t n = poly.m_vertices.size();
        // A closed polyline of 4 vertices gives 4 segments, the last returning to vertex 0 through
        // the modulo; an open one gives 3. Fewer than two vertices give none, and the figure is
        // counted as omitted.
        const std::size_t segments = n < 2 ? 0 : poly.IsOpen() ? n - 1 : n;
        if (segments == 0) ++omitted_.pointPolylines;
        for (std::size_t k = 0; k < segments; ++k)
          if (!Line(poly.m_vertices[k], poly.m_vertices[(k + 1) % n])) return false;
        return true;
      }
      case kFigOval: return Ellipse(static_cast<const CEllipticFigure&>(fig), nullptr);
      case kFigEArc: {
        const auto& e = static_cast<const CFigEArc&>(fig);
        return Ellipse(e, &e);
      }
      default:  // fills have no counterpart
        ++omitted_.fills;
        return true;
    }
  }

  void SetAttributes(const CFigure& fig, int type, int lineType, int width) {
    // Integer division pairs the colours: 0 and 1 give 1, while 6 and 7 give 4, which Exchanged
    // then turns into 5.
    const int colour = fig.GetColour() / 2 + 1;
    kind_ = type == kFigText ? 1 : lineType + 1;
    switch (p_.CNVTYPE) {
      case 1:
        colour_ = Exchanged(colour);
        layer_ = fig.GetLayer() + 1;
        break;
      case 2:
        colour_ = 1;
        layer_ = TypeLayer(type);
        break;
      case 3: {
        // Clamping keeps the index into LAYERCOL in range, so a width beyond the last class takes
        // that class's colour.
        const int n = std::clamp(width, 0, kWidthClassCount - 1);
        colour_ = type == kFigText ? 1 : Exchanged(p_.LAYERCOL[n] + 1);
        layer_ = type == kFigText ? 1 : width + 1;
        break;
      }
      default:
        colour_ = Exchanged(colour);
        layer_ = 1;
        break;
    }
    // The attribute block holds 8-bit line kinds and colours.
    kind_ &= 0xFF;
    colour_ &= 0xFF;
  }

  bool Line(CDPoint a, CDPoint b) { return Ok(OmbLine(P(a).v, P(b).v, kind_, colour_, layer_)); }

  bool Text(const CFigText& text) {
    bool endsWithCrLf = false;
    std::size_t longest = 0;
    for (std::string_view line : SplitTextLines(text.m_text, &endsWithCrLf)) longest = std::max(longest, line.size());
    // A text without characters has no width per character.
    if (longest == 0) {
      ++omitted_.blankTexts;
      return true;
    }
    std::string copy;
    for (std::size_t i = 0; i < text.m_text.size(); ++i) {
      // CR LF becomes the byte 0x1C followed by the letter n; the hex escape ends before n because
      // n is no hex digit. Other characters, a lone CR or LF included, are copied unchanged.
      if (text.m_text[i] == '\r' && i + 1 < text.m_text.size() && text.m_text[i + 1] == '\n') {
        copy += "\x1Cn";
        ++i;
      } else {
        copy += text.m_text[i];
      }
    }
    // The width is shared out over the longest line, counted in bytes, and the return above rules
    // out a division by zero. A width of 60 with 6 bytes gives 10, so the gap is 2.8, and a height
    // of 20 leaves 17.2.
    const double cw = text.m_width / static_cast<double>(longest);
    const double h = text.m_height;
    const double params[9] = {text.m_direction.x,
                              -text.m_direction.y,
                              cw,
                              h - kTextGapFactor * cw,
                              kTextGapFactor * cw,
                              kTextGapFactor * cw,
                              kHalfPi,
                              0.0,
                              0.0};
    return Ok(OmbText(P(text.m_position).v, copy.c_str(), params, colour_, layer_));
  }

  bool Ellipse(const CEllipticFigure& e, const CFigEArc* arc) {
    double a = e.m_a, b = e.m_b, theta = e.m_rotation;
    // The longer axis is passed first. Swapping the axes needs a quarter turn to keep the shape: a
    // 2, b 5, theta 0 becomes a 5, b 2, theta pi/2.
    if (b > a) {
      std::swap(a, b);
      theta += kHalfPi;
    }
    // The major axis's direction in the y-up frame.
    const double angle = LineAngle(CDPoint(0.0, 0.0), CDPoint(a * std::cos(theta), -a * std::sin(theta)));
    const Pt c = P(e.m_centre);
    if (!arc) return Ok(OmbEllipse(c.v, a * s_, b * s_, angle, kind_, colour_, layer_));
    // Direction 1 swaps the end points, just as for circular arcs.
    const bool back = arc->m_direction == 1;
    const Pt p0 = P(back ? arc->m_end : arc->m_start), p1 = P(back ? arc->m_start : arc->m_end);
    return Ok(OmbEllipticArc(c.v, a * s_, b * s_, angle, p0.v, p1.v, kind_, colour_, layer_));
  }

  const CPiwWriter& w_;
  const CnvParams& p_;
  CFigGroup& figures_;
  double H_, s_;
  int kind_ = 1, colour_ = 1, layer_ = 1;
  std::string error_;
  Omissions omitted_;
};

int CPiwWriter::Write(std::span<const OutputLayer> layers, CFigGroup& figures, double pageWidth, double pageHeight,
                      const std::string& path, int withRaster) {
  (void)pageWidth;
  m_error.clear();
  m_omissions = {};
  double s = 1.0;
  // Numerator 2 and denominator 1 give 0.5. Without the flag, or with a value that is not
  // positive, the scale stays 1, which also avoids dividing by zero.
  if (m_scaleFlag && m_scaleNumerator > 0 && m_scaleDenominator > 0)
    s = static_cast<double>(m_scaleDenominator) / static_cast<double>(m_scaleNumerator);
  Run run(*this, figures, pageHeight, s);
  const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string tiff = qbase::ReplaceExtension(path, ".tif"), piw = qbase::ReplaceExtension(path, ".piw");

  bool ok = run.Ok(OmbBegin()) && run.Ok(OmbSetScale(s));
  figures.UpdateBBox();
  // The tm structure counts years from 1900 and months from 0, hence the additions.
  ok = ok && run.Ok(OmbSetCreateDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) &&
       run.Ok(OmbSetUpdateDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) && run.Layers(layers) &&
       run.Figures();
  // The TIFF is expected beside the target under the same base name. It is removed even when an
  // earlier step failed and the attach was skipped.
  if (withRaster) {
    const double origin[2] = {0.0, 0.0};
    ok = ok && run.Ok(OmbAttachImage(origin, tiff.c_str(), 1.0, 1, 0));
    qbase::RemoveFile(tiff);
  }
  ok = ok && run.Ok(OmbWriteDrawing(piw.c_str(), 0));
  // Runs after success and failure alike, so the library's drawing is closed on both paths.
  OmbEnd();
  if (ok) m_omissions = run.Omitted();
  // The drawing takes the given name only once it is written whole.
  if (ok && piw != path && !qbase::RenameFile(piw, path, true)) {
    qbase::RemoveFile(piw);
    m_error = "cannot move " + piw + " to " + path;
    return 0;
  }
  // The fallback text ensures that a failure leaves a message even when the library supplied none.
  if (!ok) m_error = run.Error().empty() ? std::string("the drawing could not be written") : run.Error();
  return ok ? 1 : 0;
}

}  // namespace quillarc
