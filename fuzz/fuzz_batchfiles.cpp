// The batch converter's own ini-style files, each reader given the input under its usual name
// in a private folder: the batch parameter file (read, checked, moved to conversion parameters
// and back, written and read again), the input list (read, written, read again: the same
// entries), and the main dialog's settings file (read, moved into a record, checked, written).
#include <string>
#include <vector>

#include "exchange/cnvparams.h"
#include "fuzz_support.h"
#include "plenmarch/batchsettings.h"
#include "plenmarch/mainsettings.h"

using namespace plenmarch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = fuzz::WorkFolder() + "/";
  {
    CBatchSettings s;
    s.ReadParamFile(fuzz::PutFile("params.ini", data, size));
    const bool valid = s.Validate();
    quillarc::CnvParams params;
    s.ToCnvParams(&params);
    CBatchSettings moved;
    moved.FromCnvParams(params);
    if (s.WriteParamFile(folder + "params.ini", false)) {
      CBatchSettings back;
      back.ReadParamFile(folder + "params.ini");
      // Writing spells every switch ON or OFF, so a file refused only for its switch words may
      // pass afterwards; one that passed must still pass.
      if (valid && !back.Validate()) fuzz::Fail("a valid parameter file written back no longer checks");
    }
  }
  {
    CInputListFile list;
    list.Read(fuzz::PutFile("list.lst", data, size));
    std::vector<std::string> items;
    for (int i = -1; i <= list.GetCount(); ++i)
      if (const char* item = list.GetItem(i)) items.push_back(item);
    if (CInputListFile::Write(folder + "list.lst", items, list.GetOutputFolder())) {
      CInputListFile back;
      back.Read(folder + "list.lst");
      if (back.GetCount() > static_cast<int>(items.size())) fuzz::Fail("a list written back gained entries");
    }
  }
  {
    MainDialogValues values;
    ReadSettingsFile(fuzz::PutFile("Plenmarch.ini", data, size), &values);
    CBatchSettings record;
    ValuesToRecord(values, &record);
    record.Validate();
    RecordToValues(record, &values);
    WriteSettingsFile(folder + "Plenmarch.ini", values);
  }
  return 0;
}
