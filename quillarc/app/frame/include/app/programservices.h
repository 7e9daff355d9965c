// The answers the main program gives to the modules that must not reach into it: the
// units ask for the active drawing's resolution and input range, the figure model for
// the current layer, the layers' colours and visibility, the line-width classes and
// whether the user asks a long search to stop.
#pragma once

namespace quillarc {

class CImgPDoc;

// The drawing the user works on, or null.
using ActiveDocumentFn = CImgPDoc* (*)();

// Installs the program's answers; every question goes to the document that
// activeDocument names at the time it is asked.
void InstallProgramServices(ActiveDocumentFn activeDocument);

}  // namespace quillarc
