#include <new>

#include "plenmarch/batchrun.h"
#include "plenmarch/plenapp.h"
#include "plenmarch/runstate.h"
#include "qbase/terminal.h"

int main(int argc, char** argv) {
  // Memory that runs out outside a scan's conversion (the program's start under a tight
  // limit) ends the program with a line that says so, not with an abort.
  try {
    return plenmarch::RunPlenmarch(argc, argv,
                                   plenmarch::RunEntries{&plenmarch::RunAutomatic, &plenmarch::RunBatchInteractively});
  } catch (const std::bad_alloc&) {
    qbase::PrintLine(
        stderr, "plenmarch: " + plenmarch::JobMessageText(plenmarch::kMsgOutOfMemory) + plenmarch::MemoryLimitNote());
    return 2;
  }
}
