// The commands by id and the cursor each starts with.
#include <functional>
#include <map>

#include "commands/commandtable.h"
#include "app/cmdmanager.h"
#include "circles.h"
#include "lines.h"
#include "outlines.h"
#include "select.h"
#include "shapes.h"
#include "transform.h"

namespace quillarc {

namespace {

struct CommandKind {
  std::function<std::unique_ptr<VCKOperate>()> make;
  unsigned cursor;
};

template <class T>
CommandKind Kind(unsigned cursor) {
  return {[] { return std::unique_ptr<VCKOperate>(new T()); }, cursor};
}

const std::map<unsigned, CommandKind>& Table() {
  static const std::map<unsigned, CommandKind> table = {
      {33360, Kind<COpCopyToClipboard>(3414)},
      {33362, Kind<COpMove>(3340)},
      {33376, Kind<COpRotate>(3343)},
      {33377, Kind<COpRotate>(3371)},
      {33451, Kind<COpSelectObject>(1032)},
      {33453, Kind<COpSelectCross>(1040)},
      {33457, Kind<COpSelectObject>(1032)},
      {33458, Kind<COpSelectRect>(1034)},
      {33459, Kind<COpSelectRect>(1033)},
      {33462, Kind<COpSelectRect>(1038)},
      {33463, Kind<COpSelectRect>(1039)},
      {33521, Kind<COpLine>(3337)},
      {33522, Kind<COpLine>(3337)},
      {33525, Kind<COpRect>(3357)},
      {33527, Kind<COpPolygon>(3429)},
      {33528, Kind<COpPolyline>(3418)},
      {33529, Kind<COpParallelLine>(3428)},
      {33540, Kind<COpCircle>(3348)},
      {33541, Kind<COpCircle>(3348)},
      {33543, Kind<COpCircle>(3348)},
      {33546, Kind<COpCircle>(3348)},
      {33547, Kind<COpCircle>(3348)},
  };
  return table;
}

std::unique_ptr<VCKOperate> Make(unsigned id) {
  const auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second.make();
}

unsigned Cursor(unsigned id) {
  const auto it = Table().find(id);
  return it == Table().end() ? 0 : it->second.cursor;
}

}  // namespace

void InstallCommands() { SetCommandTable(&Make, &Cursor); }

}  // namespace quillarc
