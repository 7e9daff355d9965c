// The command-line bar's window: a dialog bar from template 308 with the command label
// 3513, the coordinate-mode prompt 3514 and the input box 3515. Typed input, prompts and
// option controls come with the command framework.
#pragma once

#include <string>

#include "qui/frame.h"

class QLineEdit;

namespace quillarc {

inline constexpr unsigned kCmdLineBarId = 308;
inline constexpr unsigned kCmdLabelId = 3513;
inline constexpr unsigned kCoordPromptId = 3514;
inline constexpr unsigned kCmdEditId = 3515;

class CCmdLineBar : public qui::CDialogBar {
 public:
  bool Create(qui::CFrameWnd* frame);
  QLineEdit* Edit() const;
  std::string ControlText(unsigned id) const;
};

}  // namespace quillarc
