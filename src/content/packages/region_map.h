#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Halvane {

/// A region and the tiles that make it up. Tile names match in any case.
class Region {
 public:
  /// How often each tile, by lower-cased name, has been referenced since the last reset.
  using Tiles = std::map<std::wstring, std::uint32_t>;

  Region(std::uint32_t id, std::wstring name) : id_(id), name_(std::move(name)) {}

  std::uint32_t id() const { return id_; }
  const std::wstring& name() const { return name_; }
  const Tiles& tiles() const { return tiles_; }

  void add_tile(const std::wstring& tile);
  /// Counts the tile if the region has it.
  bool reference_tile(const std::wstring& tile);
  void reset_counts();
  /// Whether every tile has been referenced.
  bool is_complete() const { return referenced_ == tiles_.size(); }

 private:
  std::uint32_t id_;
  std::wstring name_;
  Tiles tiles_;
  std::size_t referenced_ = 0;
};

/// The regions of a map-tiles list. The counts are scratch state, for one listing or deletion at a
/// time.
class RegionQNRMap {
 public:
  RegionQNRMap();
  ~RegionQNRMap();
  RegionQNRMap(const RegionQNRMap&) = delete;
  RegionQNRMap& operator=(const RegionQNRMap&) = delete;

  /// Adds the regions of an XML document; nothing when it answers false.
  [[nodiscard]] bool Load(std::span<const char> document);

  /// Null when there is none.
  Region* find_region(std::uint32_t id);
  void reset_tile_counts();
  /// Appends the regions that have the tile, by ascending id, and references it in each.
  void regions_with_tile(const std::wstring& tile, std::vector<Region*>& regions);
  /// The same regions, without referencing the tile.
  std::span<Region* const> users_of(const std::wstring& tile) const;

 private:
  void index_tiles();

  std::map<std::uint32_t, Region> regions_;
  std::unordered_map<std::wstring_view, std::vector<Region*>> users_;  // Keys lie in the regions.
};

}  // namespace Halvane
