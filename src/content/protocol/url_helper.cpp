#include "content/protocol/url_helper.h"

#include <unordered_set>

#include "content/protocol/server_url.h"
#include "content/protocol/tags.h"
#include "content/protocol/tlv.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

constexpr std::size_t kMaxQueryLength = 1023;
constexpr std::size_t kMaxUrlLength = 2047;
constexpr std::uint32_t kPackageFormat = 10;

/// What has come of one record so far.
struct OpenRecord {
  std::optional<std::wstring> url;
  std::optional<std::uint32_t> id;
  std::optional<std::uint32_t> parent_id;
  std::map<std::wstring, std::wstring> attributes;
};

template <typename Value>
void keep_if_present(std::optional<Value>& holder, std::optional<Value> value) {
  if (value) holder = std::move(value);
}

/// `add_attribute` enters a name and value into a record; `take_record` gets each record that has
/// its URL and ids, and tells whether it was complete.
template <typename AddAttribute, typename TakeRecord>
std::uint32_t read_page(std::span<const char> page, AddAttribute add_attribute,
                        TakeRecord take_record) {
  std::uint32_t closed = 0;
  OpenRecord record;
  // A name or value waits for the other, even past the end of a record.
  std::optional<std::wstring> name;
  std::optional<std::wstring> value;

  const Decode decoder(page);
  for (const TlvItem& item : decoder.items()) {
    switch (item.tag()) {
      case tag::kRecordUrl:
        keep_if_present(record.url, item.as_wstring());
        break;
      case tag::kRecordId:
        keep_if_present(record.id, item.as_u32());
        break;
      case tag::kParentId:
        keep_if_present(record.parent_id, item.as_u32());
        break;
      case tag::kAttributeName:
      case tag::kAttributeValue:
        keep_if_present(item.tag() == tag::kAttributeName ? name : value, item.as_wstring());
        if (!name || !value) break;
        if (!name->empty() && !value->empty()) add_attribute(record, *name, *value);
        name.reset();
        value.reset();
        break;
      case tag::kEndOfRecord:
        ++closed;
        if (!record.url || !record.id || !record.parent_id || !take_record(record)) {
          Tracer::TraceError("url_query_urls: Not all data was received!");
        }
        record = {};
        break;
      default:
        break;
    }
  }
  return closed;
}

}  // namespace

std::optional<std::string> URL_Helper::encode_url_request(const PackageRequest& request,
                                                          std::uint32_t offset) {
  Tracer::TraceDebug("%s package:%s lang:%s version:%s os:%s offset:%d size:%d",
                     "Halvane::URL_Helper::encode_url_request", request.name, request.language,
                     request.version, request.os, offset, kPageSize);
  Encode query(kMaxQueryLength, Encode::Mode::Hex);
  query.put_u16(tag::kRequestType, request_type::kPackagePage);
  query.put_string(tag::kPackageName, to_string(request.name));
  query.put_u32(tag::kPackageFormat, kPackageFormat);
  if (!request.language.empty()) query.put_wstring(tag::kLanguage, request.language);
  if (!request.version.empty()) {
    query.put_cstr(tag::kParameterName, "Ver");
    query.put_wstring(tag::kParameterValue, request.version);
  }
  if (!request.os.empty()) {
    query.put_cstr(tag::kParameterName, "OS");
    query.put_string(tag::kParameterValue, to_string(request.os));
  }
  query.put_bool(tag::kListFlag, true);
  query.put_u32(tag::kPageSize, kPageSize);
  query.put_u32(tag::kOffset, offset);
  query.put_end();
  // Without its language, version or offset a request would answer another question.
  if (!query.holds_all()) return std::nullopt;
  return query.output();
}

std::optional<std::wstring> URL_Helper::encode_request_url(const std::wstring& base_url,
                                                           const PackageRequest& request,
                                                           std::uint32_t offset) {
  Tracer::TraceDebug("%s with url='%s' package='%s' language='%s' version='%s' os='%s'",
                     "Halvane::URL_Helper::encode_request_url", base_url, request.name,
                     request.language, request.version, request.os);
  const std::string prefix = url_with_path(to_string(base_url), "pg");
  const std::optional<std::string> query = encode_url_request(request, offset);
  if (!query) return std::nullopt;
  std::wstring url = to_wstring(prefix + *query);
  if (url.size() > kMaxUrlLength) return std::nullopt;
  return url;
}

int URL_Helper::download_pages(const PackageRequest& request,
                               const PageDecoder& decode_page) const {
  Tracer::TraceInfo("Download package %s language:%s version:%s", request.name, request.language,
                    request.version);
  std::uint32_t offset = 0;
  for (std::uint32_t count = kPageSize; count == kPageSize;) {
    const auto url = encode_request_url(url_, request, offset);
    if (!url) {
      Tracer::TraceError("error while encoding url for package %s", request.name);
      return RC_FAILED;
    }
    std::vector<char> page;
    if (const int result = create_memory_downloader(*url)->Download(page, content_type_);
        result != RC_OK) {
      Tracer::TraceError("error while downloading package %s", request.name);
      return result;
    }
    count = decode_page(page);
    offset += count;
    Tracer::TraceInfo("  %d items read (total:%d) for package %s", count, offset, request.name);
  }
  Tracer::TraceInfo("Download package %s - %d items decoded", request.name, offset);
  return RC_OK;
}

int URL_Helper::download_package(const PackageRequest& request,
                                 std::vector<ServerRecord>& records) const {
  return download_pages(request,
                        [&](std::span<const char> page) { return decode_records(page, records); });
}

int URL_Helper::download_update_package(const PackageRequest& request,
                                        std::vector<URLInfo>& entries) const {
  const int result = download_pages(
      request, [&](std::span<const char> page) { return decode_url_list(page, entries); });
  if (result == RC_OK) mark_parents(entries);
  return result;
}

std::uint32_t URL_Helper::decode_records(std::span<const char> page,
                                         std::vector<ServerRecord>& records) {
  const auto add_attribute = [](OpenRecord& record, const std::wstring& name,
                                const std::wstring& value) {
    record.attributes[to_lower(trim(name, L"\""))] = trim(value, L"\"");
  };
  return read_page(page, add_attribute, [&](OpenRecord& record) {
    records.push_back(
        {*record.id, *record.parent_id, std::move(*record.url), std::move(record.attributes)});
    return true;
  });
}

std::uint32_t URL_Helper::decode_url_list(std::span<const char> page,
                                          std::vector<URLInfo>& entries) {
  // Here names count in their exact case, and quotes stay.
  const auto add_attribute = [](OpenRecord& record, const std::wstring& name,
                                const std::wstring& value) { record.attributes[name] = value; };
  return read_page(page, add_attribute, [&](OpenRecord& record) {
    auto& text = record.attributes;
    if (!text.contains(L"ByteSize") || !text.contains(L"ContentSize")) return false;
    entries.push_back(URLInfo(*record.url, text[L"File"], text[L"Ver"], text[L"Desc"],
                              text[L"Type"], text[L"language"], text[L"MD5"],
                              parse_number<std::uint64_t>(text[L"ByteSize"]).value_or(0),
                              parse_number<std::uint64_t>(text[L"ContentSize"]).value_or(0),
                              *record.id, *record.parent_id, 0, {}));
    return true;
  });
}

void mark_parents(std::vector<URLInfo>& entries) {
  std::unordered_set<std::uint32_t> parent_ids;
  for (const URLInfo& entry : entries) parent_ids.insert(entry.parent_id());
  for (URLInfo& entry : entries) {
    if (parent_ids.contains(entry.id())) entry.mark_has_children();
  }
}

}  // namespace Halvane
