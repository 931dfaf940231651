#pragma once

#include <array>
#include <string>
#include <vector>

namespace Halvane {

class FileSystem;
class MapSettings;

// Where a card of the current layout keeps its maps, below the root.
inline constexpr wchar_t kStandardCitiesFolder[] = L"cities";
inline constexpr wchar_t kStandardDiskcacheFolder[] = L"cities\\diskcache";

/// The full paths of the places on a card, as its map settings had them when this was made.
struct CardLayout {
  /// The names of both levels of tile folders.
  static constexpr std::wstring_view kTileFolderNames = L"0123456789ABCDEF";

  CardLayout(const std::wstring& root, const MapSettings& settings);
  /// Throws PhoneDriveInvalidException for a drive without map settings.
  explicit CardLayout(const FileSystem& file_system);

  /// All 256, from 0\0 to F\F.
  std::vector<std::wstring> tile_folders() const;

  // Folders.
  std::wstring maps_root;
  std::wstring diskcache;
  std::wstring voices;
  std::wstring fonts;
  std::wstring multimedia;
  std::wstring cityindex_list;
  std::wstring cityindexes;
  std::wstring speedcams;
  std::wstring sensor_data;

  // Files.
  std::wstring cachedat_header;
  std::wstring category_tree;
  /// The phone leaves it to ask for a new cached-data header.
  std::wstring check_server_marker;
};

}  // namespace Halvane
