#pragma once

// The tags of the servers' items. Some numbers mean one thing in a request and another in an
// answer.

#include <array>
#include <cstdint>

namespace Halvane::tag {

// Requests.
inline constexpr std::uint8_t kRequestType = 1;
inline constexpr std::uint8_t kLanguage = 2;
inline constexpr std::uint8_t kPageSize = 3;
inline constexpr std::uint8_t kHeaderIndex = 22;
inline constexpr std::uint8_t kHeaderMask = 25;
inline constexpr std::uint8_t kOffset = 49;
inline constexpr std::uint8_t kPackageFormat = 63;
inline constexpr std::uint8_t kTreeRoot = 64;
inline constexpr std::uint8_t kPackageName = 65;
/// Names the value that the next kParameterValue carries.
inline constexpr std::uint8_t kParameterName = 68;
inline constexpr std::uint8_t kParameterValue = 69;
inline constexpr std::uint8_t kListFlag = 99;
inline constexpr std::uint8_t kSensorClient = 112;
inline constexpr std::uint8_t kSensorFormat = 119;

/// Major, minor, third and fourth part.
using VersionTags = std::array<std::uint8_t, 4>;
inline constexpr VersionTags kMapVersion = {23, 24, 26, 27};
inline constexpr VersionTags kClientVersion = {72, 73, 74, 75};

// Answers.
inline constexpr std::uint8_t kRecordUrl = 21;
inline constexpr VersionTags kServerVersion = {40, 41, 42, 43};
inline constexpr std::uint8_t kRecordId = 69;
inline constexpr std::uint8_t kParentId = 70;
inline constexpr std::uint8_t kAttributeName = 83;
inline constexpr std::uint8_t kAttributeValue = 84;
inline constexpr std::uint8_t kEndOfRecord = 254;

}  // namespace Halvane::tag

/// The values of tag::kRequestType.
namespace Halvane::request_type {

inline constexpr std::uint16_t kCachedatHeader = 0;
inline constexpr std::uint16_t kVersion = 4;
inline constexpr std::uint16_t kCategoryTree = 7;
inline constexpr std::uint16_t kPackagePage = 8;
inline constexpr std::uint16_t kSensorData = 14;

}  // namespace Halvane::request_type
