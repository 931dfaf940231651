#include "platform/system_settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace Halvane::platform {
namespace {

std::string environment(const char* name) {
  const char* value = secure_getenv(name);
  return value == nullptr ? "" : value;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

/// Looks in a file of key=value lines, in which later lines win.
std::optional<std::string> find_value(const std::string& path, std::string_view key) {
  std::optional<std::string> value;
  std::ifstream file(path);
  for (std::string text; std::getline(file, text);) {
    const std::string_view line = text;
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key) {
      value = trimmed(line.substr(equals + 1));
    }
  }
  return value;
}

std::error_code to_number(const std::optional<std::string>& text, std::uint32_t& number) {
  if (!text) return make_error_code(std::errc::no_such_file_or_directory);
  return make_error_code(std::from_chars(text->data(), text->data() + text->size(), number).ec);
}

}  // namespace

std::optional<std::string> tandrel_setting(std::string_view key) {
  const std::string path = environment("TANDREL_CONFIG");
  return find_value(path.empty() ? "/etc/tandrel/api.conf" : path, key);
}

std::uint32_t tandrel_number(std::string_view key) {
  std::uint32_t number = 0;
  return to_number(tandrel_setting(key), number) ? 0 : number;
}

std::error_code read_internet_setting(std::string_view key, std::uint32_t& value) {
  std::string folder = environment("XDG_CONFIG_HOME");
  if (folder.empty()) folder = environment("HOME") + "/.config";
  return to_number(find_value(folder + "/halvane/internet.conf", key), value);
}

}  // namespace Halvane::platform
