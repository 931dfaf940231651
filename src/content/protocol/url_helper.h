#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "halvane/server_record.h"
#include "halvane/url_info.h"

namespace Halvane {

inline constexpr wchar_t default_tlv_content_type[] = L"application/x-tlv";

/// Which package to ask the content server for. Empty texts, except the name, are not sent.
struct PackageRequest {
  std::wstring name;
  std::wstring language = {};
  std::wstring version = {};
  std::wstring os = {};
};

/// Fetches packages from the content server, page by page.
class URL_Helper {
 public:
  static constexpr std::uint32_t kPageSize = 500;

  explicit URL_Helper(std::wstring url, std::wstring content_type = default_tlv_content_type)
      : url_(std::move(url)), content_type_(std::move(content_type)) {}

  // Both append; after a failure the records of earlier pages stay.
  [[nodiscard]] int download_package(const PackageRequest& request,
                                     std::vector<ServerRecord>& records) const;
  [[nodiscard]] int download_update_package(const PackageRequest& request,
                                            std::vector<URLInfo>& entries) const;

  /// The URL of one page; nothing when it would be too long or lack an item.
  static std::optional<std::wstring> encode_request_url(const std::wstring& base_url,
                                                        const PackageRequest& request,
                                                        std::uint32_t offset);

  // Both append the complete records of a page, and answer how many the server closed, complete or
  // not.
  static std::uint32_t decode_records(std::span<const char> page,
                                      std::vector<ServerRecord>& records);
  static std::uint32_t decode_url_list(std::span<const char> page, std::vector<URLInfo>& entries);

 private:
  using PageDecoder = std::function<std::uint32_t(std::span<const char>)>;

  /// Nothing when the request does not fit.
  static std::optional<std::string> encode_url_request(const PackageRequest& request,
                                                       std::uint32_t offset);
  int download_pages(const PackageRequest& request, const PageDecoder& decode_page) const;

  std::wstring url_;
  std::wstring content_type_;
};

/// Marks every entry that some entry names as its parent.
void mark_parents(std::vector<URLInfo>& entries);

}  // namespace Halvane
