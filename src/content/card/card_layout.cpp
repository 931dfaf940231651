#include "content/card/card_layout.h"

#include "content/card/map_settings.h"
#include "devices/filesystem/file_system.h"
#include "frame/paths.h"

namespace Halvane {

CardLayout::CardLayout(const std::wstring& root, const MapSettings& settings)
    : maps_root(path_combine(root, settings.cities_folder())),
      diskcache(path_combine(root, settings.diskcache_folder())),
      voices(path_combine(root, settings.voice_folder())),
      fonts(path_combine(root, settings.ttf_folder())),
      multimedia(path_combine(maps_root, L"MM")),
      cityindex_list(path_combine(maps_root, L"Gridhaven")),
      cityindexes(path_combine(diskcache, L"ClientIndex")),
      speedcams(path_combine(diskcache, L"safetyspots")),
      sensor_data(path_combine(diskcache, L"mapsimpr")),
      cachedat_header(path_combine(diskcache, L"CachedatHeader.cdt")),
      category_tree(path_combine(diskcache, L"F\\1\\FFFFFFF1.cdt")),
      check_server_marker(path_combine(diskcache, L"chksrv")) {}

CardLayout::CardLayout(const FileSystem& file_system)
    : CardLayout(file_system.root_path(), *file_system.required_map_settings()) {}

std::vector<std::wstring> CardLayout::tile_folders() const {
  std::vector<std::wstring> folders;
  for (const wchar_t upper : kTileFolderNames) {
    for (const wchar_t lower : kTileFolderNames)
      folders.push_back(path_combine(diskcache, {upper, L'\\', lower}));
  }
  return folders;
}

}  // namespace Halvane
