#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "halvane/export.h"

namespace Halvane {

class URLInfo;

/// A node of the catalog tree. It owns its children by value.
class HALVANE_API DownloadItem {
 public:
  struct HALVANE_API ItemType {
    enum Type {
      UNKNOWN,
      CATEGORY,
      REGION,
      VOICE,
      GUIDE,
      MULTIMEDIA,
      CITYINDEX,
      MAPTILES,
      SAFETYSPOT
    };

    /// The type that the server's text names, in any case.
    static Type wstring_to_item_type(const std::wstring& text);
  };

  explicit DownloadItem(const URLInfo& info);

  const std::wstring& title() const { return title_; }
  std::uint64_t download_size() const { return download_size_; }
  std::uint64_t content_size() const { return content_size_; }
  std::uint32_t id() const { return id_; }
  ItemType::Type type() const { return type_; }
  const std::vector<DownloadItem>& sub_items() const { return sub_items_; }

  /// Appends a copy of `item` to the children. Always true.
  bool AddSubItem(const DownloadItem& item);

  /// Puts a copy of `item` under the item whose id is `parent_id`, or at the top level when there
  /// is none. Always true.
  static bool InsertInCatalog(std::vector<DownloadItem>& catalog, const DownloadItem& item,
                              std::uint32_t parent_id);

 private:
  friend class CatalogBuilder;

  class DownloadItemTypeMap : public std::map<std::wstring, ItemType::Type> {
   public:
    DownloadItemTypeMap();
  };

  static DownloadItem* FindParent(std::vector<DownloadItem>& items, std::uint32_t id);

  static const DownloadItemTypeMap m_type_map;

  std::wstring title_;
  std::uint64_t download_size_;
  std::uint64_t content_size_;
  std::uint32_t id_;
  ItemType::Type type_;
  std::vector<DownloadItem> sub_items_;
};

}  // namespace Halvane
