// Identity, state, the drive check and space.

#include "halvane/phone_drive.h"

#include <algorithm>

#include "content/card/map_settings.h"
#include "content/card/maps_bucket.h"
#include "content/packages/package_containers.h"
#include "devices/catalog_lock.h"
#include "devices/filesystem/file_system.h"
#include "devices/phone_manager.h"
#include "frame/cancel_flag.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/process_wide.h"
#include "transfers/sensor_data_upload.h"

namespace Halvane {
namespace {

std::wstring setting_of(const FileSystem& file_system,
                        std::wstring (MapSettings::*getter)() const) {
  const auto settings = file_system.map_settings();
  return settings ? (*settings.*getter)() : std::wstring();
}

}  // namespace

HALVANE_PROCESS_WIDE Mutex PhoneDrive::mutex_;
unsigned PhoneDrive::next_id_ = 0;

unsigned PhoneDrive::CreateID() {
  const Mutex::ScopedLock lock(&mutex_);
  return ++next_id_;
}

PhoneDrive::PhoneDrive(Phone* phone, std::unique_ptr<FileSystem> file_system)
    : id_(CreateID()),
      phone_(phone),
      file_system_(std::move(file_system)),
      catalog_(std::make_shared<Catalog>()) {
  const TraceFn trace("Halvane::PhoneDrive::PhoneDrive");
}

PhoneDrive::~PhoneDrive() {
  const TraceFn trace("Halvane::PhoneDrive::~PhoneDrive");
  maps_bucket_.reset();  // It may still have a city-index list to write.
  file_system_->detach();
}

bool PhoneDrive::is_online() const {
  return file_system_->is_online();
}

ConnectionType PhoneDrive::connection_type() const {
  return file_system_->connection_type();
}

const std::wstring& PhoneDrive::device_type() const {
  return file_system_->memory_type();
}

std::uint64_t PhoneDrive::total_space_bytes() const {
  return file_system_->total_space_bytes();
}

std::wstring PhoneDrive::home_path() const {
  return file_system_->root_path();
}

std::wstring PhoneDrive::diskcache_path() const {
  const auto settings = file_system_->map_settings();
  return settings ? path_combine(home_path(), settings->diskcache_folder()) : std::wstring();
}

std::wstring PhoneDrive::client_id() const {
  return setting_of(*file_system_, &MapSettings::client_id);
}

std::wstring PhoneDrive::language_id() const {
  return setting_of(*file_system_, &MapSettings::language_id);
}

std::wstring PhoneDrive::server_map_version() const {
  return setting_of(*file_system_, &MapSettings::server_map_version);
}

std::wstring PhoneDrive::maps_version() const {
  return setting_of(*file_system_, &MapSettings::maps_version);
}

int PhoneDrive::check_rc(int result) const {
  if (is_interruption(result)) return result;
  if (cancel_flag.is_set()) return RC_CANCELLED;
  // An operation feels a pulled card sooner than the watcher can report it.
  if (!is_online() || (result != RC_OK && file_system_->has_vanished())) return RC_DRIVE_OFFLINE;
  return result;
}

int PhoneDrive::CheckRC(int result, PhoneDrive* drive) {
  if (drive == nullptr) drive = PhoneManager::selected_drive();
  if (drive != nullptr) return drive->check_rc(result);
  return cancel_flag.is_set() ? RC_CANCELLED : result;
}

void PhoneDrive::set_maps_drive(bool maps_drive) {
  maps_drive_ = maps_drive;
  if (maps_drive) set_online(true);
}

void PhoneDrive::set_online(bool online) {
  file_system_->set_online(online);
  if (online) reset_drive_info();
}

void PhoneDrive::reconnect(const FileSystem& fresh) {
  const Mutex::ScopedLock lock(&m_mutex_catalog);
  // This may be another card, so what we knew of the last one goes before it can be written to.
  reset_drive_info();
  if (!is_online()) deleted_regions_.clear();
  file_system_->reconnect(fresh);
}

void PhoneDrive::reset_drive_info() {
  const TraceFn trace("Halvane::PhoneDrive::reset_drive_info");
  const CatalogLock lock(m_mutex_catalog);
  maps_bucket_.reset();
  map_container_.reset();
  voice_container_.reset();
  catalog_ = std::make_shared<Catalog>();
}

DriveSpace PhoneDrive::drive_space(bool forced) {
  const TraceFn trace("Halvane::PhoneDrive::drive_space");
  if (forced) file_system_->refresh_space();
  const std::uint64_t free = file_system_->free_space_bytes();
  const std::uint64_t total = file_system_->total_space_bytes();
  DriveSpace space{
      .result = RC_OK, .maps_bytes = total - free, .available_bytes = free, .total_bytes = total};
  if (!file_system_->has_map_settings()) return space;

  space.result = check_rc(RC_OK);
  if (space.result != RC_OK) return space;
  const CatalogLock lock(m_mutex_catalog);
  space.result = check_rc(maps_bucket()->query_diskcache_size(space.maps_bytes));
  const auto settings = file_system_->map_settings();
  if (space.result != RC_OK || !settings) return space;

  // The figures are right even when the card, write-protected for one, cannot record them.
  static_cast<void>(settings->set_diskcache_size(space.maps_bytes));
  const std::uint64_t quota = settings->quota();
  space.available_bytes = std::min(free, quota - std::min(quota, space.maps_bytes));
  return space;
}

std::uint64_t PhoneDrive::free_quota_bytes() {
  const DriveSpace space = drive_space(false);
  return space.result == RC_OK ? space.available_bytes : kUnknownSize;
}

}  // namespace Halvane
