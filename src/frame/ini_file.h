#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Halvane {

/// The settings of "hvapi.ini". They never change once read, so any thread may ask.
class IniFile {
 public:
  /// Reads the file from the current directory at the first call. Null when it was not there.
  static const IniFile* instance();

  explicit IniFile(std::string_view content);

  // Keys match in any case.
  bool find(const std::wstring& key, std::wstring& value) const;
  std::wstring get_string(const std::wstring& key, const std::wstring& fallback) const;
  /// A value that is no number reads as 0.
  int get_int(const std::wstring& key, int fallback) const;

  /// Writes the settings to the log.
  void dump() const;

 private:
  void parse_line(std::wstring_view line);

  std::map<std::wstring, std::wstring> settings_;
};

/// A number from the settings file; `fallback` also when there is no file.
int int_setting(const std::wstring& key, int fallback);

}  // namespace Halvane
