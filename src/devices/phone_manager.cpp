/*
 * Keeps one object per phone and per drive: a device that comes back is found by its identity and
 * set online again, and one that goes is marked offline but stays in its list. The raw pointers
 * handed out therefore stay good until FreeDeviceMap. Phones and drives have a list and a mutex
 * each, and messages about them go out while that mutex is held. A phone is added before its
 * drives, because AddPhoneDrive needs the phone to tell whether the drive is known.
 */
#include "devices/phone_manager.h"

#include <algorithm>
#include <atomic>

#include "content/card/map_settings.h"
#include "devices/catalog_lock.h"
#include "devices/filesystem/file_system.h"
#include "frame/cancel_flag.h"
#include "frame/exceptions.h"
#include "frame/message_queue.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "http/http_client.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

// The two mutexes are never held together.
HALVANE_PROCESS_WIDE Mutex phones_mutex;  // Guards all_phones.
// Held through unique_ptr so that growth of the vector moves the pointers and not the phones,
// whose addresses callers keep.
HALVANE_PROCESS_WIDE std::vector<std::unique_ptr<Phone>> all_phones;
HALVANE_PROCESS_WIDE Mutex drives_mutex;  // Guards all_drives.
HALVANE_PROCESS_WIDE std::vector<std::unique_ptr<PhoneDrive>> all_drives;

// Both are atomics so that they can be read without a mutex; accepts_memory_type, for one, runs
// while AddPhoneDrive holds drives_mutex.
std::atomic<int> drive_flags{0};
std::atomic<PhoneDrive*> selection{nullptr};

// Returns the first match or null. The caller must hold the mutex of the list it passes.
template <typename Device, typename Predicate>
Device* find_device(const std::vector<std::unique_ptr<Device>>& devices, Predicate matches) {
  const auto found =
      std::ranges::find_if(devices, [&](const auto& device) { return matches(*device); });
  return found == devices.end() ? nullptr : found->get();
}

template <typename Device>
void append_online(const std::vector<std::unique_ptr<Device>>& devices,
                   std::vector<Device*>& online) {
  for (const auto& device : devices) {
    if (device->is_online()) online.push_back(device.get());
  }
}

/// Reads the map settings as they are now, and tells whether the drive is a maps drive.
bool load_map_settings(Phone& phone, FileSystem& file_system, const std::wstring& memory_type) {
  try {
    file_system.initialize_mapsettings();
  } catch (const Exception&) {
    // Clears away whatever the failed read or an earlier card left. The memory type then decides
    // alone, so an empty card can still count as a maps drive.
    file_system.drop_map_settings();
    return PhoneManager::accepts_memory_type(memory_type);
  }
  // The card's client decides the type only while the phone's is unknown; a type already set is
  // kept.
  if (phone.device_type() == DEVICE_UNKNOWN) {
    phone.set_device_type(file_system.map_settings()->is_trl_client() ? DEVICE_TRL
                                                                      : DEVICE_SMARTPHONE_2);
  }
  return true;
}

}  // namespace

void PhoneManager::SetDriveFlags(InitializeFlags flags) {
  Tracer::TraceInfo("PhoneManager::SetDriveFlags to %d", flags);
  drive_flags = flags;
}

bool PhoneManager::accepts_memory_type(const std::wstring& memory_type) {
  // "DEV" passes only with INIT_PHONE_AND_MEMORY_CARD, "MMC" with either flag. With other flags, a
  // drive without settings is no maps drive. The comparison is case-sensitive.
  switch (drive_flags) {
    case INIT_MEMORY_CARD_ONLY:
      return memory_type == L"MMC";
    case INIT_PHONE_AND_MEMORY_CARD:
      return memory_type == L"MMC" || memory_type == L"DEV";
    default:
      return false;
  }
}

Phone* PhoneManager::AddPhone(const std::wstring& friendly_name,
                              const std::wstring& serial_number) {
  const Mutex::ScopedLock lock(&phones_mutex);
  const TraceFn trace("Halvane::PhoneManager::AddPhone");
  Tracer::TraceInfo("PhoneManager::AddPhone %s ", friendly_name);
  // Name and serial number together are the identity. The USB manager passes a volume label and an
  // empty serial, so two volumes with the same label share one phone.
  Phone* phone = find_device(all_phones, [&](const Phone& known) {
    return known.friendly_name() == friendly_name && known.serial_number() == serial_number;
  });
  if (phone == nullptr) {
    phone = all_phones.emplace_back(std::make_unique<Phone>()).get();
    phone->set_friendly_name(friendly_name);
    phone->set_serial_number(serial_number);
  }
  // Set before the message, so that whoever reacts to it finds the phone online.
  phone->set_online(true);
  cancel_flag.reset();
  MessageQueue::OnPhoneFound(phone);
  return phone;
}

// A known drive has the same phone id and the same root. It keeps its object, and the new
// `file_system` is destroyed on return; otherwise ownership passes to the new drive.
PhoneDrive* PhoneManager::AddPhoneDrive(Phone* phone, std::unique_ptr<FileSystem> file_system,
                                        bool maker_device) {
  const Mutex::ScopedLock lock(&drives_mutex);
  const TraceFn trace("Halvane::PhoneManager::AddPhoneDrive");
  Tracer::TraceInfo("PhoneManager::AddPhoneDrive(%s of phone %s) start...",
                    file_system->root_path(), phone->friendly_name());

  PhoneDrive* drive = find_device(all_drives, [&](const PhoneDrive& known) {
    return known.phone()->id() == phone->id() && known.file_system()->has_same_root(*file_system);
  });
  if (drive != nullptr) {
    revive_drive(*drive, *file_system);
  } else {
    drive = create_drive(*phone, std::move(file_system));
    if (drive == nullptr) return nullptr;
  }
  drive->set_online(true);
  drive->set_vexal_device(maker_device);
  // Comes last, so that the drive is announced with its online state and device flag already set.
  if (drive->is_maps_drive()) MessageQueue::OnDriveFound(drive);
  return drive;
}

// Runs with drives_mutex held and takes the drive's catalog mutex on top. A thread calling into
// the registry with a catalog mutex held would take the two in the opposite order and could
// deadlock.
void PhoneManager::revive_drive(PhoneDrive& drive, FileSystem& fresh) {
  Tracer::TraceInfo("reusing already connected drive %s", fresh.root_path());
  // Nothing that holds this lock may see the new card with the old one's settings.
  const CatalogLock lock(drive.m_mutex_catalog);
  // Has to precede the reading of the settings, which goes through the drive's own file system and
  // not through `fresh`.
  drive.reconnect(fresh);
  drive.set_maps_drive(
      load_map_settings(*drive.phone(), *drive.file_system(), fresh.memory_type()));
  // Last, because the memory type is still read from `fresh` above; the caller destroys it soon
  // after.
  fresh.detach();
}

PhoneDrive* PhoneManager::create_drive(Phone& phone, std::unique_ptr<FileSystem> file_system) {
  Tracer::TraceInfo("creating new phone_drive object");
  // Copied now because the file system is moved into the drive, and the traces below still need
  // the root.
  const std::wstring root = file_system->root_path();
  std::unique_ptr<PhoneDrive> drive;
  try {
    // Reads the settings while this function still owns the file system, before the move on the
    // next line.
    const bool is_maps_drive = load_map_settings(phone, *file_system, file_system->memory_type());
    drive = std::make_unique<PhoneDrive>(&phone, std::move(file_system));
    drive->set_maps_drive(is_maps_drive);
  } catch (const Exception&) {
    Tracer::TraceInfo("phone_drive %s is not a valid maps drive", root);
    // Nothing has been registered yet, so neither the list nor the phone needs undoing.
    return nullptr;
  }
  // A drive that is no maps drive is listed as well, just not announced, so a later arrival at its
  // root finds it again.
  PhoneDrive* added = all_drives.emplace_back(std::move(drive)).get();
  phone.add_phone_drive(added);
  Tracer::TraceInfo("%s phone_drive %s created", added->is_maps_drive() ? "valid" : "invalid",
                    root);
  return added;
}

void PhoneManager::OnDriveLost(PhoneDrive* drive) {
  const TraceFn trace("Halvane::PhoneManager::OnDriveLost");
  if (drive == nullptr) {
    Tracer::TraceError("PhoneManager::OnDriveLost(): invalid parameter (NULL)");
    return;
  }
  const Mutex::ScopedLock lock(&drives_mutex);
  PhoneDrive* listed =
      find_device(all_drives, [&](const PhoneDrive& known) { return known.id() == drive->id(); });
  if (listed == nullptr) return;
  // Sent while the drive is still online and attached to its phone, so the message describes a
  // drive in its former state.
  if (listed->is_maps_drive()) MessageQueue::OnDriveLost(listed);
  listed->phone()->remove_phone_drive(listed);
  listed->set_online(false);
}

void PhoneManager::OnPhoneLost(Phone* phone) {
  const TraceFn trace("Halvane::PhoneManager::OnPhoneLost");
  const Mutex::ScopedLock lock(&phones_mutex);
  // Sent before the lookup, so it does not depend on the phone being listed. `phone` must not be
  // null, since its id is read next.
  MessageQueue::OnPhoneLost(phone);
  Phone* listed =
      find_device(all_phones, [&](const Phone& known) { return known.id() == phone->id(); });
  if (listed != nullptr) listed->set_online(false);
}

void PhoneManager::GetPhones(std::vector<Phone*>& phones) {
  const TraceFn trace("Halvane::PhoneManager::GetPhones");
  const Mutex::ScopedLock lock(&phones_mutex);
  append_online(all_phones, phones);
}

void PhoneManager::GetPhoneDrives(std::vector<PhoneDrive*>& drives) {
  const TraceFn trace("Halvane::PhoneManager::GetPhoneDrives");
  const Mutex::ScopedLock lock(&drives_mutex);
  append_online(all_drives, drives);
}

// A drive that was lost is not found, although the registry still owns it.
PhoneDrive* PhoneManager::find_online_drive(unsigned id) {
  const Mutex::ScopedLock lock(&drives_mutex);
  return find_device(
      all_drives, [&](const PhoneDrive& drive) { return drive.id() == id && drive.is_online(); });
}

// Pointers handed out earlier dangle after this, so threads that use them must have ended first.
void PhoneManager::FreeDeviceMap() {
  const TraceFn trace("Halvane::PhoneManager::FreeDeviceMap");
  {
    const Mutex::ScopedLock lock(&phones_mutex);
    all_phones.clear();
  }
  const Mutex::ScopedLock lock(&drives_mutex);
  all_drives.clear();
}

PhoneDrive* PhoneManager::selected_drive() {
  return selection;
}

void PhoneManager::select_drive(PhoneDrive* drive) {
  selection = drive;
  // Captures nothing and passes a null drive to CheckRC, so the same check serves whichever drive
  // is selected. Selecting null removes it.
  const TransferCheck check = [](int result) { return PhoneDrive::CheckRC(result, nullptr); };
  set_transfer_check(drive == nullptr ? nullptr : check);
}

}  // namespace Halvane
