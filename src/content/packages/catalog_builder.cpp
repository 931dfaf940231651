#include "content/packages/catalog_builder.h"

#include <algorithm>
#include <utility>

namespace Halvane {

void CatalogBuilder::insert_all(std::vector<DownloadItem>& catalog,
                                std::span<const URLInfo> entries) {
  CatalogBuilder builder;
  builder.nodes_.reserve(entries.size());
  builder.add_tree(catalog, {});
  for (const URLInfo& entry : entries) {
    builder.add(DownloadItem(entry), builder.ancestors_for_child_of(entry.parent_id()));
  }
  catalog = builder.take_tree();
}

void CatalogBuilder::add_tree(const std::vector<DownloadItem>& items, const Ancestors& ancestors) {
  for (DownloadItem item : items) {
    const std::vector<DownloadItem> children = std::exchange(item.sub_items_, {});
    add_tree(children, ancestors_below(add(std::move(item), ancestors)));
  }
}

std::size_t CatalogBuilder::add(DownloadItem item, Ancestors ancestors) {
  const std::size_t node = nodes_.size();
  std::vector<std::size_t>& chain = search_chains_[item.id()];
  // Follow the chain down for as long as the new item lies below it.
  const auto link = std::ranges::find_if(
      chain, [&](std::size_t found) { return !std::ranges::binary_search(ancestors, found); });
  // A search looks at whole sibling lists, in the order of their ancestors.
  if (link == chain.end() || ancestors < nodes_[*link].ancestors) {
    chain.erase(link, chain.end());
    chain.push_back(node);
  }
  nodes_.push_back({std::move(item), std::move(ancestors)});
  return node;
}

CatalogBuilder::Ancestors CatalogBuilder::ancestors_below(std::size_t node) const {
  Ancestors ancestors = nodes_[node].ancestors;
  ancestors.push_back(node);
  return ancestors;
}

CatalogBuilder::Ancestors CatalogBuilder::ancestors_for_child_of(std::uint32_t id) const {
  const auto chain = search_chains_.find(id);
  if (chain == search_chains_.end()) return {};
  const std::size_t parent = chain->second.back();
  return nodes_[parent].ancestors.size() < kMaxDepth ? ancestors_below(parent) : Ancestors();
}

std::vector<DownloadItem> CatalogBuilder::take_tree() {
  // Backwards, so that each item has all its children by the time it moves into its parent.
  std::vector<DownloadItem> top_level;
  for (auto node = nodes_.rbegin(); node != nodes_.rend(); ++node) {
    std::ranges::reverse(node->item.sub_items_);
    auto& siblings =
        node->ancestors.empty() ? top_level : nodes_[node->ancestors.back()].item.sub_items_;
    siblings.push_back(std::move(node->item));
  }
  std::ranges::reverse(top_level);
  return top_level;
}

}  // namespace Halvane
