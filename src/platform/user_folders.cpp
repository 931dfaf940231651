#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/local_path.h"

namespace Halvane::platform {
namespace {

std::optional<std::string> private_folder_in(const char* parent) {
  if (parent == nullptr || *parent == '\0') return std::nullopt;
  const std::string path = std::string(parent) + "/halvane-" + std::to_string(geteuid());
  mkdir(path.c_str(), 0700);
  struct stat status {};
  const bool ours =
      lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
  if (!ours || (status.st_mode & 077) != 0) return std::nullopt;
  return absolute_path(path);
}

}  // namespace

std::optional<std::string> temporary_folder() {
  const char* parent = std::getenv("TMPDIR");
  return private_folder_in(parent != nullptr && *parent != '\0' ? parent : "/tmp");
}

std::optional<std::string> runtime_folder() {
  const auto folder = private_folder_in(std::getenv("XDG_RUNTIME_DIR"));
  return folder ? folder : temporary_folder();
}

}  // namespace Halvane::platform
