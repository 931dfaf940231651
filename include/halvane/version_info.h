#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "halvane/export.h"

namespace Halvane {

/// A dotted version of up to four parts. An unset part compares as 0, so 1.3 equals 1.3.0.0.
class HALVANE_API VersionInfo {
 public:
  static constexpr std::uint32_t UNSET = 255;

  VersionInfo();
  VersionInfo(std::uint32_t major_part, std::uint32_t minor_part, std::uint32_t third_part,
              std::uint32_t fourth_part, std::uint32_t fifth_word = 0);
  VersionInfo(const VersionInfo&) = default;
  VersionInfo& operator=(const VersionInfo&) = default;
  virtual ~VersionInfo();

  /// Whether the major part is set.
  virtual bool is_valid() const;
  /// The parts that are set, joined by "."; empty when the version is not valid.
  virtual std::wstring ToString() const;

  /// Throws a std::exception when one of the first four parts is no number.
  static VersionInfo FromString(const std::wstring& text);

  friend bool operator==(const VersionInfo& a, const VersionInfo& b) { return a.key() == b.key(); }
  friend bool operator!=(const VersionInfo& a, const VersionInfo& b) { return a.key() != b.key(); }
  friend bool operator<(const VersionInfo& a, const VersionInfo& b) { return a.key() < b.key(); }
  friend bool operator>(const VersionInfo& a, const VersionInfo& b) { return a.key() > b.key(); }
  friend bool operator<=(const VersionInfo& a, const VersionInfo& b) { return a.key() <= b.key(); }
  friend bool operator>=(const VersionInfo& a, const VersionInfo& b) { return a.key() >= b.key(); }

  std::uint32_t major = UNSET;
  std::uint32_t minor = UNSET;
  std::uint32_t third = UNSET;
  std::uint32_t fourth = UNSET;
  std::uint32_t fifth = 0;  ///< Kept in "config.cfg", but never compared or printed.

 protected:
  static std::uint32_t VersForCmp(std::uint32_t part);

 private:
  std::array<std::uint32_t, 4> key() const;
};

class MapsappVersionInfo;
HALVANE_API bool operator==(const MapsappVersionInfo& a, const MapsappVersionInfo& b);
HALVANE_API bool operator<(const MapsappVersionInfo& a, const MapsappVersionInfo& b);

/// The version of the phone map application together with its build.
class HALVANE_API MapsappVersionInfo : public VersionInfo {
 public:
  MapsappVersionInfo();
  MapsappVersionInfo(const VersionInfo& version);
  MapsappVersionInfo(const VersionInfo& version, std::uint32_t build_year, std::uint32_t build_week,
                     std::uint32_t build_number);

  /// For example "1.2 wk 12/8 b4711".
  std::wstring ToString() const override;

  /// Reads year, week and build from a three-word text such as "Build:3.1 09wk45 b123". Without
  /// three words it answers false and leaves all three at 0.
  static bool parse_build_string(const std::wstring& text, MapsappVersionInfo& version);

  friend bool operator==(const MapsappVersionInfo& a, const MapsappVersionInfo& b);
  friend bool operator<(const MapsappVersionInfo& a, const MapsappVersionInfo& b);
  // Without these the base's operators would be chosen, which know nothing of the build.
  friend bool operator!=(const MapsappVersionInfo& a, const MapsappVersionInfo& b) {
    return !(a == b);
  }
  friend bool operator>(const MapsappVersionInfo& a, const MapsappVersionInfo& b) { return b < a; }
  friend bool operator<=(const MapsappVersionInfo& a, const MapsappVersionInfo& b) {
    return !(b < a);
  }
  friend bool operator>=(const MapsappVersionInfo& a, const MapsappVersionInfo& b) {
    return !(a < b);
  }

  std::uint32_t year = UNSET;
  std::uint32_t week = UNSET;
  std::uint32_t build = UNSET;

 private:
  std::array<std::uint32_t, 3> build_key() const;
};

/// An installer of the phone map application that the server offers.
struct HALVANE_API MapsUpdateInfo {
  MapsappVersionInfo client_version;
  MapsappVersionInfo mandatory_version;  ///< The oldest installed version that it updates.
  std::wstring description;
  std::wstring title;
  std::uint64_t content_size = 0;
  std::uint32_t record_id = 0;
};

}  // namespace Halvane
