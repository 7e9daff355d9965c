// The questions of document creation and scanning are hooks that accept their defaults
// until the program installs its dialogs (tests that drive a dialog install it too).
#pragma once

namespace quillarc {

// The new-document dialog (366) for each new drawing and the new-scan dialog (378) for
// each scanned page.
void InstallPageDialogs();

}  // namespace quillarc
