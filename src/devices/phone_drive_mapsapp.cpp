// Which phone map application a drive has, and which installer fits its phone.

#include <algorithm>
#include <array>

#include "content/card/map_settings.h"
#include "content/packages/maps_app_package.h"
#include "content/packages/vexal_devices.h"
#include "devices/filesystem/file_system.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"
#include "halvane/phone.h"
#include "halvane/phone_drive.h"

namespace Halvane {
namespace {

/// The "mandatory_version" of an installer that installs from scratch.
constexpr std::wstring_view kFreshInstaller = L"new";

// `first_generation` is the lowest device generation that gets this release. `client` must be in
// lower case, as it is compared with a lowered attribute.
struct PlatformRelease {
  std::uint32_t first_generation;
  std::wstring_view client;
};

// Must stay sorted from high to low, because the search takes the first entry whose bound is
// reached. Generation 325 fails 500 and 330 and stops at 320, giving "3.2"; in rising order it
// would stop at 310. Below 310 there is no match.
constexpr std::array<PlatformRelease, 4> kReleases = {
    {{500, L"5.0"}, {330, L"3.3"}, {320, L"3.2"}, {310, L"3.1"}}};

std::wstring release_label(const VersionInfo& version) {
  if (version == VersionInfo(1, 1, 1, 1) || version == VersionInfo(1, 1, 2, 0)) return L"1.0";
  if (version == VersionInfo(1, 1, 1, 2) || version == VersionInfo(1, 1, 999, 999)) return L"1.2";
  if (version.major == 1 && version.minor == 2) return L"2.0";
  if (version.major == 1 && version.minor == 3) return L"3.0";
  return std::to_wstring(version.major) + L"." + std::to_wstring(version.minor);
}

}  // namespace

int PhoneDrive::get_mapsapp_update_info(MapsUpdateInfo& info) const {
  const TraceFn trace("Halvane::PhoneDrive::get_mapsapp_update_info");
  // Also the precondition of find_mapsapp_record, which dereferences phone_ unchecked. On each
  // error path `info` is left untouched.
  if (phone_ == nullptr) return RC_INVALID_DRIVE;
  const PackageData* installers = MapsAppPackage::loaded_installers();
  if (installers == nullptr) return RC_FAILED;
  const ServerRecord* record = find_mapsapp_record(*installers);
  if (record == nullptr) return RC_PHONE_NOT_INITIALIZED;
  fill_update_info(info, record);
  return RC_OK;
}

// Picks the first record that has both the right kind, update or fresh, and the client of the
// phone's generation. The result points into `installers` and is valid only as long as its records
// are.
const ServerRecord* PhoneDrive::find_mapsapp_record(const PackageData& installers) const {
  if (phone_->device_type() == DEVICE_UNKNOWN || phone_->is_trl()) return nullptr;
  DeviceProperties model;
  // A fresh installer is chosen only for a model that is known and marked for a clean install; an
  // unknown model gets the update installer.
  const bool update = !(VexalDevices::instance().get_generation(phone_->model_name(), model) &&
                        model.clean_install);
  const std::uint32_t generation = phone_->device_generation();
  const auto release = std::ranges::find_if(kReleases, [&](const PlatformRelease& known) {
    return generation >= known.first_generation;
  });

  for (const ServerRecord& record : installers.records) {
    const std::wstring client = to_lower(record.get_attribute(L"client"));
    const bool is_update = to_lower(record.get_attribute(L"mandatory_version")) != kFreshInstaller;
    if (client.empty() || is_update != update) continue;
    Tracer::TraceInfo("reported device generation: %d", generation);
    // Must come before the branch that dereferences `release`. An unknown generation matches no
    // record, so the loop runs out and the result is null.
    if (release == kReleases.end()) {
      Tracer::TraceError("unknown device generation: %d", generation);
    } else if (client == release->client) {
      Tracer::TraceInfo("TRX %s found (%s installer)", client, update ? "update" : "fresh");
      return &record;
    }
  }
  return nullptr;
}

// Looks up a record by its id alone, with no test of whether it fits this phone.
const ServerRecord* PhoneDrive::find_mapsapp_record(const PackageData& installers,
                                                    std::uint32_t record_id) const {
  const auto found = std::ranges::find(installers.records, record_id, &ServerRecord::id);
  return found == installers.records.end() ? nullptr : &*found;
}

void PhoneDrive::fill_update_info(MapsUpdateInfo& info, const ServerRecord* record) {
  info.record_id = record->id;
  info.description = record->get_attribute(L"description");
  info.title = record->get_attribute(L"title");

  info.client_version =
      parse_version(record->get_attribute(L"client_version")).value_or(VersionInfo());
  // The build string only adds to a version that could be read; without one it is not parsed.
  if (info.client_version.is_valid()) {
    MapsappVersionInfo::parse_build_string(record->get_attribute(L"build"), info.client_version);
  }
  // kFreshInstaller is no version, so it too leaves the field alone.
  if (const auto mandatory = parse_version(record->get_attribute(L"mandatory_version"))) {
    info.mandatory_version = *mandatory;
  }
  // A missing or unreadable size keeps the value the caller put there.
  info.content_size = parse_number<std::uint64_t>(record->get_attribute(L"content_size"))
                          .value_or(info.content_size);
}

// Once settings exist, `version` is overwritten even when the answer is false.
bool PhoneDrive::get_mapsapp_version(MapsappVersionInfo& version) const {
  const auto settings = file_system_->map_settings();
  if (!settings) return false;
  version = settings->mapsapp_version();
  return version.is_valid();
}

bool PhoneDrive::is_mapsapp_drive(MapsappVersionInfo& version) const {
  if (phone_ == nullptr) {
    Tracer::TraceError("phone of phonedrive with id %d not found", id_);
    return false;
  }
  const auto settings = file_system_->map_settings();
  // A drive without settings can still qualify if its phone can install; the version is then reset
  // so that no earlier value looks like an installed one.
  if (!settings) {
    version = MapsappVersionInfo();
    return phone_->can_install_sis();
  }
  if (!phone_->can_install_sis() || !is_maps_drive()) return false;
  // The answer is fixed before the build string is read into the same object, so it rests on the
  // version alone.
  const bool has_version = get_mapsapp_version(version);
  MapsappVersionInfo::parse_build_string(settings->build(), version);
  return has_version;
}

std::wstring PhoneDrive::client_version() const {
  const auto settings = file_system_->map_settings();
  if (!settings) return {};
  std::wstring label = release_label(settings->qf_version());
  const std::wstring client = to_lower(settings->client_id());
  // With version 1.2 the label is "2.0"; a client id "trl_b" makes it "2.0_TRLb", "TRL" makes it
  // "2.0_TRL", and an id with another beginning adds nothing.
  if (client.starts_with(L"trl")) label += client.ends_with(L'b') ? L"_TRLb" : L"_TRL";
  return label;
}

}  // namespace Halvane
