#include "frame/versions.h"

#include <algorithm>

#include "frame/exceptions.h"
#include "frame/text.h"
#include "frame/trace_format.h"

namespace Halvane {
namespace {

void append_if_set(std::wstring& text, const wchar_t* prefix, std::uint32_t part) {
  if (part != VersionInfo::UNSET) text += prefix + std::to_wstring(part);
}

}  // namespace

VersionInfo::VersionInfo() = default;

VersionInfo::VersionInfo(std::uint32_t major_part, std::uint32_t minor_part,
                         std::uint32_t third_part, std::uint32_t fourth_part,
                         std::uint32_t fifth_word)
    : major{major_part},
      minor{minor_part},
      third{third_part},
      fourth{fourth_part},
      fifth{fifth_word} {}

VersionInfo::~VersionInfo() = default;

bool VersionInfo::is_valid() const {
  return major != UNSET;
}

std::wstring VersionInfo::ToString() const {
  if (!is_valid()) return {};
  std::wstring text = std::to_wstring(major);
  for (const std::uint32_t part : {minor, third, fourth}) append_if_set(text, L".", part);
  return text;
}

VersionInfo VersionInfo::FromString(const std::wstring& text) {
  VersionInfo version;
  const std::array parts = {&version.major, &version.minor, &version.third, &version.fourth};
  const std::vector<std::wstring> tokens = tokenize(text, L".");
  for (std::size_t i = 0; i < std::min(parts.size(), tokens.size()); ++i)
    from_wstring(tokens[i], *parts[i]);
  return version;
}

std::uint32_t VersionInfo::VersForCmp(std::uint32_t part) {
  return part == UNSET ? 0 : part;
}

std::array<std::uint32_t, 4> VersionInfo::key() const {
  return {VersForCmp(major), VersForCmp(minor), VersForCmp(third), VersForCmp(fourth)};
}

MapsappVersionInfo::MapsappVersionInfo() = default;

MapsappVersionInfo::MapsappVersionInfo(const VersionInfo& version) : VersionInfo(version) {}

MapsappVersionInfo::MapsappVersionInfo(const VersionInfo& version, std::uint32_t build_year,
                                       std::uint32_t build_week, std::uint32_t build_number)
    : VersionInfo(version), year(build_year), week(build_week), build(build_number) {}

std::wstring MapsappVersionInfo::ToString() const {
  if (!is_valid()) return {};
  std::wstring text = VersionInfo::ToString();
  append_if_set(text, L" wk ", week);
  append_if_set(text, L"/", year);
  append_if_set(text, L" b", build);
  return text;
}

bool MapsappVersionInfo::parse_build_string(const std::wstring& text, MapsappVersionInfo& version) {
  constexpr std::size_t kWords = 3;
  constexpr std::size_t kMaxWordLength = 19;
  constexpr std::uint32_t kYearOfUndatedBuilds = 8;

  version.year = version.week = version.build = 0;
  const std::vector<std::wstring> words = tokenize(text, L" \t\n\v\f\r");
  const auto too_long = [](const std::wstring& word) { return word.size() > kMaxWordLength; };
  if (words.size() < kWords || std::any_of(words.begin(), words.begin() + kWords, too_long))
    return false;

  const std::wstring& date = words[1];
  if (date.size() >= 2)
    version.week = parse_number<std::uint32_t>(date.substr(date.size() - 2)).value_or(0);
  version.year = kYearOfUndatedBuilds;
  if (date.size() > 4)
    version.year = parse_number<std::uint32_t>(date.substr(0, 2)).value_or(version.year);
  version.build = parse_number<std::uint32_t>(words[2].substr(1)).value_or(0);
  return true;
}

std::array<std::uint32_t, 3> MapsappVersionInfo::build_key() const {
  return {VersForCmp(year), VersForCmp(week), VersForCmp(build)};
}

bool operator==(const MapsappVersionInfo& a, const MapsappVersionInfo& b) {
  return VersionInfo(a) == VersionInfo(b) && a.build_key() == b.build_key();
}

bool operator<(const MapsappVersionInfo& a, const MapsappVersionInfo& b) {
  if (VersionInfo(a) != VersionInfo(b)) return VersionInfo(a) < VersionInfo(b);
  return a.build_key() < b.build_key();
}

std::optional<VersionInfo> parse_version(const std::wstring& text) {
  try {
    return VersionInfo::FromString(text);
  } catch (const ConversionFailedException&) {
    return std::nullopt;
  }
}

std::wstring four_part_text(const VersionInfo& version) {
  return to_wstring(
      format_text("%d.%d.%d.%d", {version.major, version.minor, version.third, version.fourth}));
}

}  // namespace Halvane
