// Header variable repair: only the variables the slot's version defines, each
// with exactly the groups its kind needs, and the values other programs most
// often get wrong (dates, scales, colours, references, extents, handle and
// unit settings, the order of $ACADVER, $HANDLING and $HANDSEED).
#pragma once

namespace tessaly {

// Whether the drawing as read had usable values (1) or not (0); set by the
// repair of slot 0 and read by the conversion.
struct HeaderValidity {
  int tdcreate, tdupdate, dimlfac, dimscale;
};
HeaderValidity& headerValidity();

void repairHeaderVariables(int slot, int quiet);

// The value code of a variable of one value group, -1 for other names.
int headerVarValueCode(const char* name);

}  // namespace tessaly
