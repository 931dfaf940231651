#pragma once

// Filling a folder that stands in for a memory card. The rules of service.h hold here too.

#include <string>
#include <vector>

#include "halvane/download_item.h"
#include "halvane/export.h"

namespace Halvane {

class PhoneDrive;

/// Appends the catalog of a map version. It needs no drive.
HALVANE_API int KWGetMapCatalog(const std::wstring& language, const std::wstring& version,
                                std::vector<DownloadItem>& catalog);
/// `trl` asks for the voices of feature phones where the version has older voices.
HALVANE_API int KWGetVoiceCatalog(const std::wstring& language, const std::wstring& version,
                                  std::vector<DownloadItem>& catalog, bool trl);

/// Announces the folder `target` as a drive whose content comes from `source`, a folder or an
/// "http://" address. Null on failure; the library owns the drive.
HALVANE_API PhoneDrive* KWCreatePhoneDrive(const std::wstring& source, const std::wstring& target);

/// Empties `target` and makes it a drive with the map settings of `real_drive`. Null on failure;
/// a target that holds, or is part of, the real drive's own content is refused untouched.
HALVANE_API PhoneDrive* KWCreateVirtualPhoneDrive(const PhoneDrive* real_drive,
                                                  const std::wstring& target);

// Each of these stores one catalog entry on `drive`. The entry is found by its English `name` or,
// when that is empty, by its `file_name`. Its file is taken from `output_folder` (a folder or an
// "http://" address, like the drive's source) or, when that is empty, from the entry's URL.
HALVANE_API int KWLoadMap(PhoneDrive* drive, const std::wstring& name,
                          const std::wstring& file_name, const std::wstring& output_folder);
HALVANE_API int KWLoadVoice(PhoneDrive* drive, const std::wstring& name,
                            const std::wstring& file_name, const std::wstring& output_folder);
HALVANE_API int KWLoadNaviRegion(PhoneDrive* drive, const std::wstring& name,
                                 const std::wstring& file_name, const std::wstring& output_folder);

/// Fetches catalog entries into the folder "data" of the selected kilnware drive, still packed.
HALVANE_API int download_virtual(const std::vector<unsigned>& ids);

}  // namespace Halvane
