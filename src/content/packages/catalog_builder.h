#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "halvane/download_item.h"
#include "halvane/url_info.h"

namespace Halvane {

/// Inserts many entries into a catalog tree, in time that grows only with their number.
class CatalogBuilder {
 public:
  /// Far beyond any real catalog. Trees are copied and freed by recursion, so an entry that would
  /// lie deeper goes to the top level.
  static constexpr std::size_t kMaxDepth = 256;

  /// Gives the tree that DownloadItem::InsertInCatalog gives for each entry in turn.
  static void insert_all(std::vector<DownloadItem>& catalog, std::span<const URLInfo> entries);

 private:
  /// The indexes in nodes_ of an item's ancestors, from the top down.
  using Ancestors = std::vector<std::size_t>;

  struct Node {
    DownloadItem item;
    Ancestors ancestors;
  };

  void add_tree(const std::vector<DownloadItem>& items, const Ancestors& ancestors);
  std::size_t add(DownloadItem item, Ancestors ancestors);
  Ancestors ancestors_for_child_of(std::uint32_t id) const;
  Ancestors ancestors_below(std::size_t node) const;
  std::vector<DownloadItem> take_tree();

  std::vector<Node> nodes_;  // Parents before children, and siblings in order.
  // Ids need not be unique. For each one: the item that a search from the top finds, the item that
  // a search below that one finds, and so on. The last gets the children.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> search_chains_;
};

}  // namespace Halvane
