#pragma once

#include <string>

namespace Halvane {

namespace platform {
struct StorageDescriptor;
}

// `root` is a mount point. Each test is false for a volume that cannot be asked.

bool IsUsbDrive(const std::wstring& root);
/// Whether the vendor id begins with the maker's name.
bool IsVexal(const platform::StorageDescriptor& descriptor);
/// Whether the volume is on the USB bus and has the maker's vendor id.
bool IsVexalDrive(const std::wstring& root);

/// Gives the volume a second to settle, then reads its label.
[[nodiscard]] bool get_volume_label(const std::wstring& root, std::wstring& label);

}  // namespace Halvane
