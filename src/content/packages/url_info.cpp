#include "halvane/url_info.h"

#include "frame/trace.h"

namespace Halvane {

URLInfo::URLInfo() = default;

URLInfo::URLInfo(std::wstring name, std::wstring url, std::wstring version,
                 std::wstring description, std::wstring type, std::wstring language,
                 std::wstring md5, std::uint64_t size, std::uint64_t content_size, std::uint32_t id,
                 std::uint32_t parent_id, std::uint32_t idid, std::vector<std::uint32_t> city_index)
    : name_(std::move(name)),
      url_(std::move(url)),
      version_(std::move(version)),
      description_(std::move(description)),
      type_(std::move(type)),
      language_(std::move(language)),
      md5_(std::move(md5)),
      size_(size),
      content_size_(content_size),
      id_(id),
      parent_id_(parent_id),
      idid_(idid),
      city_index_(std::move(city_index)) {
  Tracer::TraceDebug("URLInfo: id:%d size:%d url:%s lang:%s", id_,
                     static_cast<std::uint32_t>(size_), url_, language_);
}

}  // namespace Halvane
