// Checks of extended data (groups 1000 to 1071 after an application name 1001):
// groups before the first application name, unknown brace texts, missing
// layers, unbalanced braces, VIEWPORT "MVIEW" data out of order, and the data
// of applications the APPID table does not register.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Repairs one data set's extended data (the version is not used).
void checkExtendedData(int slot, Dat& dat, int version);
// Deletes the application group whose 1001 is at index (groups below 1000 stay); nothing for -1.
void deleteApplicationGroup(int slot, Dat& dat, int index);
// Deletes every application group of that application in the whole slot.
void deleteApplicationData(int slot, const char* application);
// Removes the data of every application that has no APPID record.
void checkExtendedDataApplications(int slot, int quiet);

}  // namespace tessaly
