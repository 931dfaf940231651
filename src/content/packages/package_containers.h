#pragma once

#include <memory>

#include "content/packages/map_packages.h"
#include "content/packages/voice_packages.h"

namespace Halvane {

class MapSettings;
class PhoneDrive;

/// Chooses the package that fits a drive, loads it and forwards to it. Each load replaces the
/// package; the `kw_load` forms go by their arguments and need no drive.
class PackageContainer {
 public:
  virtual ~PackageContainer();

  [[nodiscard]] virtual int load() = 0;

  void clear();
  // Before a load these two answer 1 and append nothing.
  [[nodiscard]] int copy_to(std::vector<URLInfo>& entries);
  std::size_t add_to(std::vector<ServerRecord>& records) const;
  void get_addons(MapsBucket& bucket, const URLInfo& item, std::vector<URLInfo>& addons) const;

  /// Null before a load.
  GridhavenPackage* package() const { return package_.get(); }

 protected:
  explicit PackageContainer(PhoneDrive* drive);

  /// Null unless the drive is a maps drive with a map version. `kind` is for the log.
  std::shared_ptr<MapSettings> usable_map_settings(const char* kind) const;
  [[nodiscard]] int load_package(std::unique_ptr<GridhavenPackage> package);

  PhoneDrive* const drive_;

 private:
  std::unique_ptr<GridhavenPackage> package_;
};

class MapContainer : public PackageContainer {
 public:
  explicit MapContainer(PhoneDrive* drive);
  ~MapContainer() override;

  int load() override;
  /// Throws ConversionFailedException when `version` is none.
  [[nodiscard]] int kw_load(const std::wstring& language, const std::wstring& version);

  /// Null before a load.
  RegionQNRMap* Regions() const;

 private:
  int load_for(const std::wstring& language, const VersionInfo& version,
               const std::wstring& older_version_text);
};

class NaviRegionContainer : public PackageContainer {
 public:
  explicit NaviRegionContainer(PhoneDrive* drive);
  ~NaviRegionContainer() override;

  int load() override;
  [[nodiscard]] int kw_load(const std::wstring& language, const std::wstring& version);
};

class VoiceContainer : public PackageContainer {
 public:
  explicit VoiceContainer(PhoneDrive* drive);
  ~VoiceContainer() override;

  int load() override;
  [[nodiscard]] int kw_load(const std::wstring& language, const std::wstring& version, bool trl);

  VoiceBasePackage* package() const {
    return static_cast<VoiceBasePackage*>(PackageContainer::package());
  }
  bool find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) const;

 private:
  int load_for(const std::wstring& language, bool newer_voices, bool trl);
};

}  // namespace Halvane
