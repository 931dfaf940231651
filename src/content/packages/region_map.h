#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Halvane {

class RegionQNRMap;

/// A region and the tiles that make it up. Its tiles are numbers into its region map's list of
/// tile names, so that a tile that many regions share is held once.
class Region {
 public:
  /// A tile of the region map: the place of its name in the map's list, which is in ascending
  /// order.
  using TileIndex = std::uint32_t;

  /// One of the region's tiles, and how often it has been referenced since the last reset.
  struct Tile {
    TileIndex index;
    std::uint32_t count;
  };

  Region(std::uint32_t id, std::wstring name) : id_(id), name_(std::move(name)) {}

  std::uint32_t id() const { return id_; }
  const std::wstring& name() const { return name_; }
  /// In ascending order of their names.
  std::span<const Tile> tiles() const { return tiles_; }

  /// Counts the tile if the region has it.
  bool reference_tile(TileIndex tile);
  void reset_counts();
  /// Whether every tile has been referenced.
  bool is_complete() const { return referenced_ == tiles_.size(); }

 private:
  friend class RegionQNRMap;

  std::uint32_t id_;
  std::wstring name_;
  std::vector<Tile> tiles_;
  std::size_t referenced_ = 0;
};

/// The regions of a map-tiles list. The counts are scratch state, for one listing or deletion at a
/// time.
///
/// Tile names are held lower-cased, in UTF-8, and each once; every lookup lower-cases the name it
/// is given.
class RegionQNRMap {
 public:
  RegionQNRMap();
  ~RegionQNRMap();
  RegionQNRMap(const RegionQNRMap&) = delete;
  RegionQNRMap& operator=(const RegionQNRMap&) = delete;

  /// Adds the regions of an XML document; nothing when it answers false. The document is parsed
  /// one region element at a time where its shape allows, and let go before the regions are
  /// indexed.
  [[nodiscard]] bool Load(std::span<const char> document);
  /// The same, and lets go of the bytes as soon as they are parsed.
  [[nodiscard]] bool Load(std::vector<char>&& document);

  /// Null when there is none.
  Region* find_region(std::uint32_t id);
  void reset_tile_counts();
  /// Appends the regions that have the tile, by ascending id, and references it in each.
  void regions_with_tile(std::string_view tile, std::vector<Region*>& regions);
  void regions_with_tile(const std::wstring& tile, std::vector<Region*>& regions);
  /// The same regions, without referencing the tile.
  std::span<Region* const> users_of(Region::TileIndex tile) const;

  /// Lower-cased, in UTF-8.
  std::string_view tile_name(Region::TileIndex tile) const;

 private:
  struct ReadRegions;

  /// False, with its trace, when the list does not parse or has no root.
  [[nodiscard]] static bool read_list(std::vector<char>&& bytes, ReadRegions& read);
  std::optional<Region::TileIndex> find_tile(std::string_view tile) const;
  void add(ReadRegions& read);

  std::map<std::uint32_t, Region> regions_;
  // The tile names one after another, ascending; name i ends where name i + 1 begins.
  std::string names_;
  std::vector<std::size_t> name_starts_{0};
  // The regions that have tile i, by ascending id, are users_[user_starts_[i], user_starts_[i +
  // 1]).
  std::vector<std::uint32_t> user_starts_{0};
  std::vector<Region*> users_;
};

}  // namespace Halvane
