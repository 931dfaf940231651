#pragma once

#include <string>

namespace Halvane {

/// The folders of older voices are named after their language; the server knows it by a code.
class LanguageTable {
 public:
  /// Names match in any case. False leaves `code` alone.
  static bool find(std::wstring_view name, std::wstring& code);
};

}  // namespace Halvane
