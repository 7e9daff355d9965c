// The commands by id and the cursor each starts with.
#include <functional>
#include <map>

#include "commands/commandtable.h"
#include "app/cmdmanager.h"
#include "adddxf.h"
#include "arcs.h"
#include "gridcorrect.h"
#include "circles.h"
#include "dimension.h"
#include "copymove.h"
#include "corner.h"
#include "ellipses.h"
#include "endpoints.h"
#include "guides.h"
#include "hatch.h"
#include "height.h"
#include "join.h"
#include "lines.h"
#include "measure.h"
#include "measurechange.h"
#include "moveresize.h"
#include "outlines.h"
#include "polyedit.h"
#include "rastercorrect.h"
#include "rastererase.h"
#include "scale.h"
#include "shell/settings.h"
#include "select.h"
#include "shapes.h"
#include "stretch.h"
#include "textinput.h"
#include "textrecog.h"
#include "transform.h"

namespace quillarc {

namespace {

// What the table keeps for one command id. The entry holds a factory rather than a finished
// operation, so each run of a command begins with a new object and takes over no step, point or
// flag from the run before.
struct CommandKind {
  // Gives a new operation that the caller owns. It is not told its id here; a class that serves
  // several ids learns which one it is when Start is called with the id.
  std::function<std::unique_ptr<VCKOperate>()> make;
  // The cursor number the command starts with. Cursor answers 0 for an unknown id, so an entry
  // with 0 could not be told from a missing one.
  unsigned cursor;
};

// Builds the entry for class T. The extra template arguments are constants handed to T's
// constructor, for classes whose variants differ by a constructor value: Kind<COpGuideAxis,
// 1>(3380) gives an entry that makes COpGuideAxis(1) and shows cursor 3380. Classes without such
// arguments need a default constructor.
template <class T, auto... Args>
CommandKind Kind(unsigned cursor) {
  // The lambda captures nothing because Args are fixed at compile time, so an entry stays valid
  // for as long as the table does. The explicit unique_ptr lets entries of different classes share
  // one function type.
  return {[] { return std::unique_ptr<VCKOperate>(new T(Args...)); }, cursor};
}

// 33813 opens the scale dialog, or in survey mode the coordinate management; 33765 the
// grid correction.
void RunDialogCommands(COpCmdManager* manager, unsigned id) {
  // The survey mode is read at each call, so a change of the setting takes effect the next time
  // 33813 is run. Any id other than the scale command goes to the grid flow, so a further dialog
  // command needs its own branch here.
  if (id == kScaleMeasureCommand && !GeneralSetting().surveyMode)
    RunScaleSettingFlow(manager, id);
  else
    RunGridCommandFlow(manager, id);
}

// The table is built on the first call and then shared by Make, Known and Cursor. Being local to
// the function, it does not depend on the order in which global objects of other source files are
// set up.
const std::map<unsigned, CommandKind>& Table() {
  // The commands the manager begins with dialogs (33813 in survey mode, 33765) come with
  // the table: a document's first command asks for it.
  static const bool flows = (SetDialogCommandFlow(&RunDialogCommands), true);
  (void)flows;
  // Many ids share a class: 33540 to 33550 all make COpCircle, which finds its form from the id,
  // and 33352 and 33363 both make COpScale2Point, once to copy and once to move. A new id for such
  // a class therefore also has to be handled wherever the class tests its id. The order of the
  // rows has no meaning, but an id entered twice keeps just one of its rows, without any error.
  static const std::map<unsigned, CommandKind> table = {
      {33352, Kind<COpScale2Point>(3344)},
      {33353, Kind<COpScaleFactor>(3344)},
      {33354, Kind<COpMirror>(1049)},
      {33355, Kind<COpMirror>(1050)},
      {33356, Kind<COpMirror>(3544)},
      {33358, Kind<COpAlign2Point>(3344)},
      {33359, Kind<COpBasePointCopy>(3344)},
      {33360, Kind<COpCopyToClipboard>(3414)},
      {33362, Kind<COpMove>(3340)},
      {33363, Kind<COpScale2Point>(3344)},
      {33364, Kind<COpScaleFactor>(3344)},
      {33365, Kind<COpMirror>(3545)},
      {33366, Kind<COpMirror>(3546)},
      {33367, Kind<COpMirror>(3547)},
      {33368, Kind<COpAlign2Point>(3344)},
      {33369, Kind<COpBasePointCopy>(3344)},
      {33376, Kind<COpRotate>(3343)},
      {33377, Kind<COpRotate>(3371)},
      {33388, Kind<COpRasterErase>(3367)},
      {33389, Kind<COpMoveResize>(3344)},
      {33451, Kind<COpSelectObject>(1032)},
      {33453, Kind<COpSelectCross>(1040)},
      {33454, Kind<COpSelectLine>(1030)},
      {33455, Kind<COpSelectArc>(1036)},
      {33456, Kind<COpSelectCircle>(1037)},
      {33457, Kind<COpSelectObject>(1032)},
      {33458, Kind<COpSelectRect>(1034)},
      {33459, Kind<COpSelectRect>(1033)},
      {33460, Kind<COpSelectPolygon>(1031)},
      {33461, Kind<COpSelectPolygon>(1035)},
      {33462, Kind<COpSelectRect>(1038)},
      {33463, Kind<COpSelectRect>(1039)},
      {33521, Kind<COpLine>(3337)},
      {33522, Kind<COpLine>(3337)},
      {33523, Kind<COpLinePtTan>(3337)},
      {33524, Kind<COpLine2Tan>(3337)},
      {33525, Kind<COpRect>(3357)},
      {33526, Kind<COpRect2Side>(3357)},
      {33527, Kind<COpPolygon>(3429)},
      {33528, Kind<COpPolyline>(3418)},
      {33529, Kind<COpParallelLine>(3428)},
      {33540, Kind<COpCircle>(3348)},
      {33541, Kind<COpCircle>(3348)},
      {33542, Kind<COpCircle>(3348)},
      {33543, Kind<COpCircle>(3348)},
      {33544, Kind<COpCircle>(3348)},
      {33545, Kind<COpCircle>(3348)},
      {33546, Kind<COpCircle>(3348)},
      {33547, Kind<COpCircle>(3348)},
      {33548, Kind<COpCircle>(3348)},
      {33549, Kind<COpCircle>(3348)},
      {33550, Kind<COpCircle>(3348)},
      {33560, Kind<COpArc>(3347)},
      {33561, Kind<COpArc>(3347)},
      {33562, Kind<COpArc>(3347)},
      {33563, Kind<COpArc>(3347)},
      {33564, Kind<COpArc>(3347)},
      {33565, Kind<COpArc>(3347)},
      {33566, Kind<COpArc>(3347)},
      {33567, Kind<COpArc>(3347)},
      {33568, Kind<COpArc>(3347)},
      {33569, Kind<COpArc>(3347)},
      {33570, Kind<COpArc>(3347)},
      {33571, Kind<COpArc2PtDir>(3347)},
      {33580, Kind<COpEllipse3Pt>(3425)},
      {33581, Kind<COpEllipticArc3Pt>(3426)},
      {33590, Kind<COpDimension>(3360)},
      {33591, Kind<COpDimension>(3368)},
      {33592, Kind<COpDimension>(3369)},
      {33593, Kind<COpDimension>(3362)},
      {33594, Kind<COpDimension>(3361)},
      {33595, Kind<COpDimension>(3410)},
      {33596, Kind<COpDimension>(3409)},
      {33597, Kind<COpDimension>(3363)},
      {33598, Kind<COpDimension>(3370)},
      {33600, Kind<COpDimension>(3411)},
      {33601, Kind<COpDimension>(3437)},
      {33610, Kind<COpTextInput>(3334)},
      {33611, Kind<COpHatch>(3427)},
      {33612, Kind<COpOffset>(3430)},
      {33613, Kind<COpAddDxf>(3404)},
      {33662, Kind<COpGuideAxis, 0>(3377)},
      {33663, Kind<COpGuideAxis, 1>(3380)},
      {33664, Kind<COpGuideAxis, 2>(3383)},
      {33665, Kind<COpGuide2Pt>(3386)},
      {33666, Kind<COpGuideAngle>(3389)},
      {33667, Kind<COpGuideRef, false>(3392)},
      {33668, Kind<COpGuideRef, true>(3395)},
      {33669, Kind<COpGuidePtTan>(3400)},
      {33670, Kind<COpGuide2Tan>(3403)},
      {33671, Kind<COpGuideAxis, 0>(3378)},
      {33672, Kind<COpGuideAxis, 1>(3381)},
      {33673, Kind<COpGuideAxis, 2>(3384)},
      {33674, Kind<COpGuide2Pt>(3387)},
      {33675, Kind<COpGuideAngle>(3390)},
      {33676, Kind<COpGuideRef, false>(3393)},
      {33677, Kind<COpGuideRef, true>(3396)},
      {33678, Kind<COpGuidePtTan>(3399)},
      {33679, Kind<COpGuide2Tan>(3402)},
      {33680, Kind<COpGuideAxis, 0>(3379)},
      {33682, Kind<COpGuideAxis, 1>(3382)},
      {33683, Kind<COpGuideAxis, 2>(3385)},
      {33684, Kind<COpGuide2Pt>(3388)},
      {33685, Kind<COpGuideAngle>(3391)},
      {33686, Kind<COpGuideRef, false>(3394)},
      {33687, Kind<COpGuideRef, true>(3397)},
      {33688, Kind<COpGuidePtTan>(3398)},
      {33689, Kind<COpGuide2Tan>(3401)},
      {33737, Kind<COpLevelCorrect>(3335)},
      {33738, Kind<COpLevelCorrect>(3336)},
      {33756, Kind<COpTextRecog>(3372)},
      {33757, Kind<COp3PtCorrect>(3374)},
      {33763, Kind<COpMultiPtCorrect>(3413)},
      {33813, Kind<COpScaleMeasure>(3417)},
      {33700, Kind<COpMeasureDistance>(3376)},
      {33701, Kind<COpMeasureAngle>(3375)},
      {33744, Kind<COpEndPointMove>(3358)},
      {33745, Kind<COpEndPointMove>(3359)},
      {33746, Kind<COpRightAngleEnds>(3364)},
      {33747, Kind<COpStretchToElement>(3405)},
      {33748, Kind<COpStretchToElement>(3406)},
      {33749, Kind<COpStretchToElement>(3407)},
      {33750, Kind<COpPolylineEdit>(3419)},
      {33751, Kind<COpPolylineExplode>(3420)},
      {33752, Kind<COpPolylineHeight>(3421)},
      {33755, Kind<COpCorner>(3416)},
      {33758, Kind<COpMeasureChange>(3360)},
      {33759, Kind<COpMeasureChange>(3368)},
      {33760, Kind<COpMeasureChange>(3369)},
      {33761, Kind<COpJoin>(3408)},
      {33854, Kind<COpZoomArea>(3332)},
  };
  return table;
}

// Creates the operation for an id, not yet started. An unknown id gives null, which the caller has
// to test before use.
std::unique_ptr<VCKOperate> Make(unsigned id) {
  const auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second.make();
}

// Answers from the table alone, without creating an operation.
bool Known(unsigned id) { return Table().count(id) != 0; }

// Looks the cursor up by id, so it can be asked for before or without making the operation.
unsigned Cursor(unsigned id) {
  const auto it = Table().find(id);
  return it == Table().end() ? 0 : it->second.cursor;
}

}  // namespace

// Has to run before commands are looked up through the registered functions.
void InstallCommands() {
  // Only the addresses of the three functions are passed. Passing them does not build the table;
  // the first call through any of them does, and that call also registers RunDialogCommands.
  SetCommandTable(&Make, &Cursor, &Known);
  InstallTextEditDialog();
}

}  // namespace quillarc
