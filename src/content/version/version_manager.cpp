// The version service's requests and answers.

#include "content/version/version_manager.h"

#include <array>
#include <utility>

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "content/protocol/server_url.h"
#include "content/protocol/tags.h"
#include "content/protocol/tlv.h"
#include "content/protocol/url_helper.h"
#include "devices/filesystem/file_system.h"
#include "frame/deployment.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

constexpr std::size_t kMaxUrlLength = 255;

constexpr std::array kVersionParts = {&VersionInfo::major, &VersionInfo::minor, &VersionInfo::third,
                                      &VersionInfo::fourth};

void put_version(Encode& query, const tag::VersionTags& tags, const VersionInfo& version) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (version.*kVersionParts[i] != 0) query.put_u32(tags[i], version.*kVersionParts[i]);
  }
}

void read_version_part(const TlvItem& item, VersionInfo& version) {
  for (std::size_t i = 0; i < kVersionParts.size(); ++i) {
    if (item.tag() == tag::kServerVersion[i])
      version.*kVersionParts[i] = item.as_u32().value_or(version.*kVersionParts[i]);
  }
}

}  // namespace

struct VersionManager::Request {
  std::uint16_t type = request_type::kVersion;
  const char* host_label = deployment::kQueryLabel;
  const char* path = "vt";
  const wchar_t* answer_type = default_tlv_content_type;
};

VersionManager::VersionManager(PhoneDrive& drive)
    : drive_(drive), file_system_(*drive.file_system()) {
  const auto settings = file_system_.map_settings();
  if (!settings) return;
  if (const VersionInfo client = settings->qf_version(); client.is_valid())
    client_version_ = client;
  // The card has this version already, so nothing is written and nothing can fail.
  if (const VersionInfo maps = settings->maps_version_info(); maps.is_valid()) setVersion(maps);
}

int VersionManager::setVersion(const VersionInfo& version) {
  Tracer::TraceDebug("%s: set map version to %s", "Halvane::VersionManager::setVersion",
                     version.ToString());
  const int result = file_system_.required_map_settings()->set_maps_version(version);
  if (result == RC_OK) map_version_ = version;
  return result;
}

void VersionManager::encode(Encode& query, std::uint16_t type) const {
  Tracer::TraceDebug("%s type=%d client-version=%s map-version=%s",
                     "Halvane::VersionManager::encode", type, client_version_.ToString(),
                     map_version_.ToString());
  query.put_u16(tag::kRequestType, type);
  put_version(query, tag::kMapVersion, map_version_);
  put_version(query, tag::kClientVersion, client_version_);
}

int VersionManager::fetch(const Request& request, const std::function<void(Encode&)>& add_items,
                          std::vector<char>& answer) const {
  const std::string label =
      *request.host_label == '\0' ? "" : request.host_label + std::string(".");
  const std::string url = url_with_path(
      "http://" + label + deployment::kVersionPrefix + content_domain(), request.path);
  if (url.size() > kMaxUrlLength) return RC_FAILED;

  Encode query(kMaxUrlLength - url.size(), Encode::Mode::Hex);
  encode(query, request.type);
  if (add_items) add_items(query);
  query.put_end();
  return create_memory_downloader(to_wstring(url + query.output()))
      ->Download(answer, request.answer_type);
}

int VersionManager::GetServerVersion(VersionInfo& version) {
  ResultTrace trace("Halvane::VersionManager::GetServerVersion");
  version = server_version_;
  if (version.is_valid()) return trace.leave(RC_OK);

  std::vector<char> answer;
  if (const int result = fetch({}, nullptr, answer); result != RC_OK) return trace.leave(result);
  const Decode decoder(answer);
  for (const TlvItem& item : decoder.items()) read_version_part(item, version);

  constexpr std::uint32_t kUnset = VersionInfo::UNSET;
  if (version.major != kUnset && version.minor != kUnset && version.third != kUnset)
    server_version_ = version;
  return trace.leave(version.major == kUnset && version.minor == kUnset ? RC_SERVER_FAILED : RC_OK);
}

int VersionManager::GetFeatureVersion(std::vector<VersionInfo>& versions) const {
  constexpr std::uint32_t kMaxVersions = 64;
  std::vector<char> answer;
  const int result = fetch(
      {}, [](Encode& query) { query.put_u32(tag::kPageSize, kMaxVersions); }, answer);
  if (result != RC_OK) return result;

  VersionInfo version;
  const Decode decoder(answer);
  for (const TlvItem& item : decoder.items()) {
    read_version_part(item, version);
    if (item.tag() == tag::kEndOfRecord) versions.push_back(std::exchange(version, {}));
  }
  return RC_OK;
}

int VersionManager::download_cachedat_header() const {
  ResultTrace trace("Halvane::VersionManager::download_cachedat_header");
  constexpr Request kRequest{request_type::kCachedatHeader, deployment::kHeaderLabel, "qb",
                             L"application/x-hdr"};
  const auto add_items = [](Encode& query) {
    constexpr std::array<std::uint32_t, 8> kMask = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFF9FF};
    query.put_u32(tag::kHeaderIndex, 0);
    query.put_u32_array(tag::kHeaderMask, kMask);
  };
  std::vector<char> header;
  if (const int result = fetch(kRequest, add_items, header); result != RC_OK)
    return trace.leave(result);

  // The file has a zero byte here that the answer lacks.
  constexpr std::size_t kGap = 3;
  if (header.size() < kGap) return trace.leave(RC_SERVER_FAILED);
  header.insert(header.begin() + kGap, '\0');
  return trace.leave(
      file_system_.write_file(CardLayout(file_system_).cachedat_header, header, true));
}

int VersionManager::download_category_tree() const {
  ResultTrace trace("Halvane::VersionManager::download_category_tree");
  if (map_version_.minor == 0) return trace.leave(RC_OK);
  constexpr Request kRequest{request_type::kCategoryTree, deployment::kTreeLabel, "ct"};
  const auto add_items = [](Encode& query) {
    constexpr std::uint32_t kMaxCategories = 100;
    query.put_bool(tag::kListFlag, true);
    query.put_u32(tag::kTreeRoot, 1);
    query.put_u32(tag::kPageSize, kMaxCategories);
  };
  std::vector<char> tree;
  if (const int result = fetch(kRequest, add_items, tree); result != RC_OK)
    return trace.leave(result);
  // A new card has no tile folders yet.
  const std::wstring path = CardLayout(file_system_).category_tree;
  if (const int result = file_system_.create_directory(directory_part(path)); result != RC_OK)
    return trace.leave(result);
  return trace.leave(file_system_.write_file(path, tree, true));
}

}  // namespace Halvane
