#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "halvane/download_item.h"
#include "halvane/drive_space.h"
#include "halvane/export.h"
#include "halvane/mutex.h"
#include "halvane/server_record.h"
#include "halvane/url_info.h"
#include "halvane/version_info.h"
#include "halvane/voice_item.h"

namespace Halvane {

class DownloadPackage;
class FileSystem;
class MapContainer;
class MapsBucket;
class NaviRegionContainer;
class PackageContainer;
class Phone;
class RegionQNRMap;
class SensorDataUpload;
class VoiceContainer;

/// How a drive is reached: over one of Tandrel's four phone links, or through the PC's own files.
enum ConnectionType : std::int32_t {
  CONNECTION_LINK_0 = 0,
  CONNECTION_LINK_1 = 1,
  CONNECTION_LINK_2 = 2,
  CONNECTION_LINK_3 = 3,
  CONNECTION_MASS_STORAGE = 4,
  CONNECTION_KILNWARE = 5,
  CONNECTION_UNKNOWN = 255,
};

/// One memory of a phone. The library owns it until finalize; a drive that leaves is only marked
/// offline, and is the same object again when it returns.
///
/// Any thread may ask the queries of the first section. A host reaches the operations below them
/// through the functions of service.h, one at a time.
class HALVANE_API PhoneDrive {
 public:
  PhoneDrive(Phone* phone, std::unique_ptr<FileSystem> file_system);
  ~PhoneDrive();

  const unsigned& id() const { return id_; }
  Phone* phone() const { return phone_; }
  bool is_maps_drive() const { return maps_drive_; }
  bool is_vexal_device() const { return vexal_device_; }
  bool is_online() const;
  ConnectionType connection_type() const;
  /// "MMC" for a memory card, "DEV" for a phone's own memory.
  const std::wstring& device_type() const;
  std::uint64_t total_space_bytes() const;
  /// The root path.
  std::wstring home_path() const;

  // Each of these is empty for a drive without map settings.
  std::wstring diskcache_path() const;
  std::wstring client_id() const;
  std::wstring language_id() const;
  std::wstring server_map_version() const;
  std::wstring maps_version() const;
  /// The short release label of the phone map application, such as "3.0" or "2.0_TRL".
  std::wstring client_version() const;

  /// Whether the phone map application can be installed here, and which version the drive has.
  bool is_mapsapp_drive(MapsappVersionInfo& version) const;
  bool get_mapsapp_version(MapsappVersionInfo& version) const;

  // --- State and space

  FileSystem* file_system() const { return file_system_.get(); }

  /// The drive check with which every long operation ends: a set cancel flag turns `result` into
  /// RC_CANCELLED, else a lost drive into RC_DRIVE_OFFLINE. Null stands for the selected drive.
  static int CheckRC(int result, PhoneDrive* drive);

  /// Forgets the catalog and what was read from the card. What a running operation holds stays
  /// alive.
  void reset_drive_info();

  DriveSpace drive_space(bool forced);
  /// The available bytes; all bits set when they cannot be told.
  std::uint64_t free_quota_bytes();

  // --- Catalog

  int LoadCatalog(std::vector<DownloadItem>& catalog);
  int FindURLInfo(unsigned id, URLInfo& info);
  /// Appends what must be downloaded along with `info` and is not on the card yet.
  void get_addons(const URLInfo& info, std::vector<URLInfo>& addons);

  // After a failure the package is incomplete and must not be run.
  int fill_download_package(const std::vector<unsigned>& ids, DownloadPackage& package);
  int fill_voice_download_package(const std::vector<VoiceItem>& voices, DownloadPackage& package);
  // These find their entry by its English name or, when that is empty, by its file name.
  int kw_fill_map_package(const std::wstring& name, const std::wstring& file_name,
                          DownloadPackage& package);
  int kw_fill_voice_package(const std::wstring& name, const std::wstring& file_name,
                            DownloadPackage& package);
  int kw_fill_naviregion_package(const std::wstring& name, const std::wstring& file_name,
                                 DownloadPackage& package);

  // --- Card content

  /// Never null.
  std::shared_ptr<MapsBucket> maps_bucket();
  /// Null when the catalog cannot be loaded.
  std::shared_ptr<RegionQNRMap> Regions();

  int GetRegionList(std::vector<unsigned>& ids);
  int HasOtaTiles(bool& has_tiles);
  int GetVoicesList(std::vector<VoiceItem>& voices);
  int DeleteRegion(const unsigned& id);
  int DeleteVoice(const VoiceItem& voice);
  int delete_all_voices();
  int empty_diskcache();
  int update_diskcache_size();
  void invalidate_mapsbucket();
  int UpdateSpeedcam();
  int check_voice_version();
  int update_voice_files();

  /// RC_FAILED while another upload of this drive runs.
  int upload_sensor_data();
  /// Any thread may call.
  void cancel_upload_sensor_data();

  // --- The phone map application

  int get_mapsapp_update_info(MapsUpdateInfo& info) const;
  /// The installer that fits the phone, or null.
  const ServerRecord* find_mapsapp_record(const PackageData& installers) const;
  const ServerRecord* find_mapsapp_record(const PackageData& installers,
                                          std::uint32_t record_id) const;

 protected:
  friend class DownloadPackage;
  friend class MapsBucket;
  friend class PhoneManager;

  using Catalog = std::vector<URLInfo>;

  void set_maps_drive(bool maps_drive);
  void set_vexal_device(bool vexal_device) { vexal_device_ = vexal_device; }
  void set_online(bool online);
  /// Takes over what `fresh`, a new file system over the same root, has found out.
  void reconnect(const FileSystem& fresh);

  int check_rc(int result) const;
  int download_catalog();
  /// Loads the catalog when it is empty. Never null.
  std::shared_ptr<const Catalog> URLCatalog();
  bool FindURLInfo(const Catalog& catalog, unsigned id, URLInfo& info);

  // A deleted region can still have all its tiles on the card, when its neighbours need them.
  void set_region_deleted(unsigned id, bool deleted);
  std::set<unsigned> deleted_regions();

 private:
  static unsigned CreateID();

  int load_voice_package();
  int load_map_package();
  int load_naviregion_package();
  template <typename Container>
  int load_into_catalog(std::shared_ptr<Container>& holder);
  Catalog find_voice_urlinfos(const VoiceItem& voice);

  const Catalog* get_map_en_urlis();
  const Catalog* get_voice_en_urlis();
  const Catalog* get_naviregion_en_urlis();
  template <typename Container, typename... LoadArgs>
  const Catalog* load_english_list(std::optional<Catalog>& list, LoadArgs... args);
  int kw_add_entry(PackageContainer& container, unsigned id, DownloadPackage& package);

  template <typename Operation>
  int with_maps_bucket(const char* name, Operation operation);

  static void fill_update_info(MapsUpdateInfo& info, const ServerRecord* record);

  static Mutex mutex_;  // Guards next_id_.
  static unsigned next_id_;

  const unsigned id_;
  Phone* const phone_;
  const std::unique_ptr<FileSystem> file_system_;
  std::atomic<bool> vexal_device_{false};
  std::atomic<bool> maps_drive_{false};

  Mutex upload_lock_;  // Guards sensor_upload_. Never held together with m_mutex_catalog.
  std::unique_ptr<SensorDataUpload> sensor_upload_;

  Mutex m_mutex_catalog;  // Guards everything below.
  std::shared_ptr<const Catalog> catalog_;
  std::shared_ptr<MapsBucket> maps_bucket_;
  std::shared_ptr<VoiceContainer> voice_container_;
  std::shared_ptr<MapContainer> map_container_;
  std::unique_ptr<NaviRegionContainer> naviregion_container_;
  std::optional<Catalog> english_maps_;
  std::optional<Catalog> english_voices_;
  std::optional<Catalog> english_naviregions_;
  std::set<unsigned> deleted_regions_;
};

}  // namespace Halvane
