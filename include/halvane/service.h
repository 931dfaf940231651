#pragma once

// The library's operations. Each runs on the calling thread until it is done, answers with a code
// of results.h and lets no exception out. Call them one at a time; only those marked "any thread"
// may run beside another.

#include <cstdint>
#include <string>
#include <vector>

#include "halvane/download_item.h"
#include "halvane/drive_space.h"
#include "halvane/export.h"
#include "halvane/message.h"
#include "halvane/server_record.h"
#include "halvane/url_info.h"
#include "halvane/version_info.h"
#include "halvane/voice_item.h"

namespace Halvane {

// --- Start, stop, settings and messages

/// Which drives count as maps drives although their map settings cannot be read.
enum InitializeFlags : int {
  INIT_MEMORY_CARD_ONLY = 1,
  INIT_PHONE_AND_MEMORY_CARD = 2,
};

/// Starts watching for phones and returns when those already attached have been announced; on
/// success a MSG_DRIVE_FOUND without a drive follows them. RC_CONNECTIVITY_FAILED means only that
/// Tandrel is missing: USB volumes and kilnware drives work all the same. A second call before
/// finalize starts nothing and answers as the first did.
HALVANE_API int initialize(InitializeFlags flags);

/// Stops the library's threads and frees every Phone and PhoneDrive. No operation may be running.
/// A host that uses Tandrel must call it before it unloads the library.
HALVANE_API int finalize();

/// Takes the oldest message; after `timeout_ms` without one, `message` is MSG_NOTHING. 0 waits
/// without limit. Any thread.
HALVANE_API int get_message(Message& message, std::int32_t timeout_ms);

/// Queues MSG_FINISH, which wakes a thread that waits in get_message. Any thread.
HALVANE_API int post_quit_message();

/// Makes the running operation end with RC_CANCELLED. Any thread.
HALVANE_API int cancel_operation();
HALVANE_API int reset_cancel();

HALVANE_API void SetUserAgent(const char* user_agent);

/// Sets the content domain, from which every server's host name is formed. It must not be empty.
HALVANE_API int set_server_root(const std::wstring& domain);

/// RC_SYSTEM_OFFLINE when the user has switched to offline mode.
HALVANE_API int check_IE();

// --- Devices and the selected drive

/// Appends the phones that are online. Any thread.
HALVANE_API int get_phones(std::vector<Phone*>& phones);

/// Selects the drive on which the operations below work, and asks the server about its content. The
/// drive is selected after every result but RC_INVALID_DRIVE; RC_MAP_UPDATE_AVAILABLE and
/// RC_VOICE_UPDATE_AVAILABLE are news, not failures.
HALVANE_API int select_phone_drive(unsigned drive_id);

HALVANE_API DriveSpace selected_drive_space();
/// The same, but asks a phone again in place of using the figures that it gave earlier.
HALVANE_API DriveSpace selected_drive_space_forced();

// --- Catalog and downloads. On a drive without map settings these and the next do nothing.

/// Replaces `catalog` with what the server offers for the selected drive.
HALVANE_API int get_catalog(std::vector<DownloadItem>& catalog);

/// What download would fetch, add-ons included. Sets the two sizes and appends to `items`.
HALVANE_API int get_download_size(const std::vector<unsigned>& ids, std::uint64_t& download_bytes,
                                  std::uint64_t& content_bytes, std::vector<DownloadItem>& items);
HALVANE_API int get_download_size(const std::vector<unsigned>& ids,
                                  const std::vector<VoiceItem>& voices,
                                  std::uint64_t& download_bytes, std::uint64_t& content_bytes,
                                  std::vector<DownloadItem>& items);

/// Puts catalog entries and their add-ons onto the selected drive. It stops at the first item that
/// fails; the items before it stay.
HALVANE_API int download(const std::vector<unsigned>& ids);
HALVANE_API int download(const std::vector<unsigned>& ids, const std::vector<VoiceItem>& voices);

// The modes of download_purchased.
inline constexpr unsigned long PURCHASE_ADD = 0;    ///< Add the item to the pending package.
inline constexpr unsigned long PURCHASE_FIRST = 1;  ///< Start a new package with the item.
inline constexpr unsigned long PURCHASE_LAST = 2;   ///< Add the item and download the package.

/// Collects single items over several calls and downloads them together. The id 0 adds nothing.
HALVANE_API int download_purchased(const URLInfo& item, unsigned long mode);
HALVANE_API int download_purchased(unsigned id, unsigned long mode);

/// Fetches `url` into a folder of the PC and gives the file's path. It needs no drive, but can be
/// cancelled only while one is selected. With an `expected_size` of 0 it posts no progress.
HALVANE_API int DownloadFile(const std::wstring& url, const std::wstring& folder,
                             std::uint64_t expected_size, std::wstring& local_path);

/// Appends the records of a server package. It needs no drive.
HALVANE_API int GetPackage(PackageData& package, const std::wstring& name,
                           const std::wstring& language, const std::wstring& version,
                           const std::wstring& os);

/// Reads an update package, which must hold exactly one entry. It needs no drive.
HALVANE_API int GetUpdatePackage(const std::wstring& name, const std::wstring& language,
                                 const std::wstring& version, const std::wstring& os,
                                 URLInfo& entry);

// --- What is on the card

// These four keep a cancel that came before them: they then change nothing and give RC_CANCELLED.

/// Appends the catalog ids of the regions that are complete on the card.
HALVANE_API int GetRegionList(std::vector<unsigned>& ids);
/// Also tells whether the card has tiles that belong to no region.
HALVANE_API int GetRegionList(std::vector<unsigned>& ids, bool& has_ota_tiles);
HALVANE_API int GetVoicesList(std::vector<VoiceItem>& voices);

/// Deletes the region's tiles, except those that another installed region needs.
HALVANE_API int DeleteRegion(const unsigned& id);
HALVANE_API int DeleteVoice(const VoiceItem& voice);
HALVANE_API int delete_all_maps();
HALVANE_API int delete_all_voices();

/// Moves the card to the server's map version when that is newer. This empties the disk cache, and
/// on newer cards deletes the voices too: the host downloads them again.
HALVANE_API int update_maps_version();

/// Replaces each installed voice with the server's, once that has been fetched and checked.
HALVANE_API int update_voices_version();

// --- The phone map application

/// Loads the list of installers, which the three functions below need.
HALVANE_API int get_mapsapp_catalog(const std::wstring& platform);
HALVANE_API int get_mapsapp_update_info(MapsUpdateInfo& info);
/// Downloads and installs. Only phones reached through Tandrel can do this and update_qf.
HALVANE_API int update_mapsapp(const MapsUpdateInfo& info);
/// Records the installer's version in the drive's quota file.
HALVANE_API int update_qf(const MapsUpdateInfo& info);

// --- Sensor data

/// Posts the sensor files of any drive and deletes those that the server accepts. Any thread.
HALVANE_API int UploadSensorData(PhoneDrive* drive);
/// Any thread.
HALVANE_API void CancelUploadSensorData(PhoneDrive* drive);

}  // namespace Halvane
