#include "halvane/download_item.h"

#include <algorithm>

#include "frame/text.h"
#include "halvane/url_info.h"
#include "platform/process_wide.h"

namespace Halvane {

DownloadItem::DownloadItemTypeMap::DownloadItemTypeMap()
    : map{{L"category", ItemType::CATEGORY},     {L"region", ItemType::REGION},
          {L"voice", ItemType::VOICE},           {L"guide", ItemType::GUIDE},
          {L"multimedia", ItemType::MULTIMEDIA}, {L"cityindex", ItemType::CITYINDEX},
          {L"maptiles", ItemType::MAPTILES},     {L"safetyspot", ItemType::SAFETYSPOT}} {}

HALVANE_PROCESS_WIDE const DownloadItem::DownloadItemTypeMap DownloadItem::m_type_map;

DownloadItem::ItemType::Type DownloadItem::ItemType::wstring_to_item_type(
    const std::wstring& text) {
  const auto found = m_type_map.find(to_lower(text));
  return found == m_type_map.end() ? UNKNOWN : found->second;
}

DownloadItem::DownloadItem(const URLInfo& info)
    : title_(info.name()),
      download_size_(info.size()),
      content_size_(info.content_size()),
      id_(info.id()),
      type_(ItemType::wstring_to_item_type(info.type())) {}

bool DownloadItem::AddSubItem(const DownloadItem& item) {
  sub_items_.push_back(item);
  return true;
}

DownloadItem* DownloadItem::FindParent(std::vector<DownloadItem>& items, std::uint32_t id) {
  if (const auto found = std::ranges::find(items, id, &DownloadItem::id); found != items.end())
    return &*found;
  for (DownloadItem& item : items) {
    if (DownloadItem* found = FindParent(item.sub_items_, id)) return found;
  }
  return nullptr;
}

bool DownloadItem::InsertInCatalog(std::vector<DownloadItem>& catalog, const DownloadItem& item,
                                   std::uint32_t parent_id) {
  std::vector<DownloadItem>* siblings = &catalog;
  while (DownloadItem* parent = FindParent(*siblings, parent_id)) siblings = &parent->sub_items_;
  siblings->push_back(item);
  return true;
}

}  // namespace Halvane
