// A .cnv conversion settings file as both programs read it: the batch editor (LoadCnvFile
// into its record, ReadBatchCnvFile, written back with its key set) and Quillarc
// (ReadCnvParamFile, written and read again).
#include <string>

#include "exchange/cnvparams.h"
#include "fuzz_support.h"
#include "plenmarch/batchsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::PutFile("default.cnv", data, size);
  const std::string copy = fuzz::WorkFolder() + "/copy.cnv";
  plenmarch::CBatchSettings settings;
  settings.LoadCnvFile(path);
  settings.Validate();
  settings.SaveCnvFile(copy);
  quillarc::CnvParams batch;
  plenmarch::ReadBatchCnvFile(path.c_str(), &batch);
  plenmarch::WriteBatchCnvFile(copy.c_str(), batch);
  quillarc::CnvParams own;
  quillarc::ReadCnvParamFile(path.c_str(), &own);
  if (quillarc::WriteCnvParamFile(copy.c_str(), own)) {
    quillarc::CnvParams again;
    quillarc::ReadCnvParamFile(copy.c_str(), &again);
  }
  return 0;
}
