#include "plenmarch/batchrun.h"
#include "plenmarch/plenapp.h"

int main(int argc, char** argv) {
  return plenmarch::RunPlenmarch(argc, argv,
                                 plenmarch::RunEntries{&plenmarch::RunAutomatic, &plenmarch::RunBatchInteractively});
}
