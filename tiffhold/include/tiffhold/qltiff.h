// Tiffhold's class IQLTiff as its callers see it: the class id, the dispatch interface
// _IQLTiff with LoadTiff and SaveTiff, and one call each through a fresh object that is
// released after the call.
//
// LoadTiff (ImageFile, SaveFile): the user picks a page of the multi-page TIFF ImageFile,
// which is written alone to SaveFile (created or replaced; the caller names and later
// deletes it). SaveTiff (ImageFile, SaveFile): the user picks a page of ImageFile and
// replaces it with the first page of the one-page TIFF SaveFile, inserts that page before
// it, or appends it after the last page. Both block in a modal window and return exactly
// 1 when done, 0 when cancelled or failed; a failed or cancelled call leaves both files
// as they were. Paths are system (CP932) paths.
#pragma once

#include <string>

#include "qcom/component.h"

namespace tiffhold {

inline constexpr const char* kClassId = "{B0285242-CFE1-11D3-B51E-00A024BC6D76}";
inline constexpr const char* kInterfaceId = "{B0285241-CFE1-11D3-B51E-00A024BC6D76}";
inline constexpr const char* kLibraryFile = "libtiffhold.so";
inline constexpr qcom::DispId kDispLoadTiff = 0x60030000;
inline constexpr qcom::DispId kDispSaveTiff = 0x60030001;

// Creates the object, calls the method with the two names, releases the object. 0 also
// when the component cannot be created; created (when given) says whether it was.
inline int CallQLTiff(qcom::DispId method, const std::string& imageFile, const std::string& saveFile,
                      bool* created = nullptr) {
  qcom::RegisterInProcServer(kClassId, kLibraryFile);
  qcom::DispatchPtr object(qcom::CoCreateInstance(kClassId));
  if (created) *created = static_cast<bool>(object);
  if (!object) return 0;
  qcom::Variant result;
  if (!object->Invoke(method, {imageFile, saveFile}, &result) || !std::holds_alternative<std::int32_t>(result)) {
    return 0;
  }
  return std::get<std::int32_t>(result) == 1 ? 1 : 0;
}
inline int LoadTiff(const std::string& imageFile, const std::string& saveFile) {
  return CallQLTiff(kDispLoadTiff, imageFile, saveFile);
}
inline int SaveTiff(const std::string& imageFile, const std::string& saveFile, bool* created = nullptr) {
  return CallQLTiff(kDispSaveTiff, imageFile, saveFile, created);
}

}  // namespace tiffhold
