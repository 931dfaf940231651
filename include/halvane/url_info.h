#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halvane/export.h"

namespace Halvane {

/// One entry of the catalog. The texts that it hands out live as long as the entry is unchanged.
class HALVANE_API URLInfo {
 public:
  URLInfo();
  URLInfo(std::wstring name, std::wstring url, std::wstring version, std::wstring description,
          std::wstring type, std::wstring language, std::wstring md5, std::uint64_t size,
          std::uint64_t content_size, std::uint32_t id, std::uint32_t parent_id, std::uint32_t idid,
          std::vector<std::uint32_t> city_index);

  const wchar_t* name() const { return name_.c_str(); }
  const wchar_t* url() const { return url_.c_str(); }
  const wchar_t* version() const { return version_.c_str(); }
  const wchar_t* description() const { return description_.c_str(); }
  /// "region", "voice" and so on; see DownloadItem::ItemType.
  const wchar_t* type() const { return type_.c_str(); }
  const wchar_t* language() const { return language_.c_str(); }
  /// The digest of the download as hex text, or empty.
  const wchar_t* md5() const { return md5_.c_str(); }
  /// Bytes to download.
  std::uint64_t size() const { return size_; }
  /// Bytes on the drive once it is unpacked.
  std::uint64_t content_size() const { return content_size_; }
  std::uint32_t id() const { return id_; }
  std::uint32_t parent_id() const { return parent_id_; }
  /// The map package's second id of the entry.
  std::uint32_t idid() const { return idid_; }
  /// The ids of the city indexes that belong to the entry.
  const std::vector<std::uint32_t>& city_index() const { return city_index_; }
  /// 1 or 0; only entries of update packages are marked.
  std::uint32_t has_children() const { return has_children_; }

  void mark_has_children() { has_children_ = 1; }

 private:
  std::wstring name_;
  std::wstring url_;
  std::wstring version_;
  std::wstring description_;
  std::wstring type_;
  std::wstring language_;
  std::wstring md5_;
  std::uint64_t size_ = 0;
  std::uint64_t content_size_ = 0;
  std::uint32_t id_ = 0;
  std::uint32_t parent_id_ = 0;
  std::uint32_t idid_ = 0;
  std::vector<std::uint32_t> city_index_;
  std::uint32_t has_children_ = 0;
};

}  // namespace Halvane
