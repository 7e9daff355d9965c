// The drawing, selection and transform commands by command id.
#pragma once

namespace quillarc {

// Hands the document's command manager this library's command table; the program calls it
// once at start, before any window takes a command.
void InstallCommands();

}  // namespace quillarc
