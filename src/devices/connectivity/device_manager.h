#pragma once

#include <cstdint>
#include <string>

#include "devices/connectivity/tandrel_api.h"

namespace Halvane {

class Phone;

/// Null unless QRVFileSystem::initialize has succeeded.
tandrel::DmHandle get_device_manager_handle();

/// Phones report their ICCID with the digits swapped in pairs, unless it begins with "89".
std::wstring decode_iccid(const std::wstring& text);

/// Milliseconds since 1970, less twelve hours. The PC's clock stands in for the phone's.
std::uint64_t impl_get_phone_time(const Phone& phone);

}  // namespace Halvane
