#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class TiXmlDocument;

namespace Halvane {

class FileSystem;
class URLInfo;

/// The list of the city indexes on a card, "cityindex.xml". It has no lock; the maps bucket owns
/// it.
class CityIndexManager {
 public:
  /// Reads the list. One that is missing or damaged starts empty.
  explicit CityIndexManager(FileSystem& file_system);
  /// Saves what has not been saved yet.
  ~CityIndexManager();
  CityIndexManager(const CityIndexManager&) = delete;
  CityIndexManager& operator=(const CityIndexManager&) = delete;

  bool has_cityindex(std::uint32_t id) const { return entries_.contains(id); }
  /// Notes the folder of `target`, a file of the city index that is stored below "ClientIndex".
  void add_folder(const URLInfo& info, const std::wstring& target);

  bool is_modified() const { return modified_; }
  [[nodiscard]] bool save();

 private:
  struct CityIndexEntry {
    std::wstring name;
    std::wstring version;
    std::set<std::wstring> folders;  ///< Relative to "ClientIndex".
  };

  bool load();
  bool load(const TiXmlDocument& document);
  std::string print() const;

  FileSystem& file_system_;
  // All three are empty for a drive without map settings.
  std::wstring folder_;
  std::wstring file_;
  std::wstring cityindexes_folder_;
  std::map<std::uint32_t, CityIndexEntry> entries_;
  bool modified_ = false;
  bool unread_ = false;  // The drive failed to give the file, which must not be overwritten unseen.
};

}  // namespace Halvane
