/*
 * Carries volume changes from the system to PhoneManager through one event queue. Volumes mounted
 * at the start are queued by the starting thread and later ones by the watcher thread; the handler
 * thread takes them out one by one and adds or loses phones and drives. A single mutex and
 * condition variable cover the queue, the count of startup events and the stop flag, so they wake
 * both the handler and the waiting start_. On the way down the watcher ends before the handler, so
 * that nothing is queued for a handler that is gone.
 */
#include "devices/usb/usb_manager.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "devices/filesystem/file_system_win.h"
#include "devices/phone_manager.h"
#include "devices/usb/volume_identity.h"
#include "frame/exceptions.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "platform/process_wide.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

// Limits the verdict, not the wait: if the threads need six seconds, stop_ still joins them and
// then returns false.
constexpr std::chrono::milliseconds kStopTime{5000};

HALVANE_PROCESS_WIDE std::unique_ptr<UsbManager> usb_manager;

/// A failure with one volume must not end a thread that serves them all.
template <typename Work>
void survive(Work work) {
  // Turns an exception into a code, which is traced and then dropped.
  const int result = exception_barrier(work);
  if (result != RC_OK) Tracer::TraceError("exception in UsbManager (%d)", result);
}

}  // namespace

bool UsbManager::start() {
  const TraceFn trace("Halvane::UsbManager::start");
  if (!usb_manager) {
    // Stored before start_ runs, so that stop() also finds a manager whose start was only partly
    // successful.
    usb_manager = std::make_unique<UsbManager>();
    usb_manager->start_();
  }
  return true;
}

bool UsbManager::stop() {
  const TraceFn trace("Halvane::UsbManager::stop");
  // Moving it out empties the global, so a later start() builds a new manager; this one is
  // destroyed on return.
  const std::unique_ptr<UsbManager> manager = std::move(usb_manager);
  return manager && manager->stop_();
}

UsbManager::~UsbManager() {
  // Destroying a joinable std::thread ends the process. After stop_ the handler is no longer
  // joinable, so the stop is not repeated.
  if (handler_.joinable()) stop_();
}

void UsbManager::start_() {
  const TraceFn trace("Halvane::UsbManager::start_");
  try {
    monitor_.emplace();
    stop_watcher_.emplace();
    handler_ = std::thread(&UsbManager::handler_thread, this);
    // Must come after monitor_ is set up and before the watcher starts, so that only one thread at
    // a time takes changes from the monitor.
    AddCurrentlyAvailableDevices();
    watcher_ = std::thread(&UsbManager::watcher_thread, this);
  } catch (const std::system_error& error) {
    Tracer::TraceError("%s: unable to watch for volumes (%d)", trace.name(), error.code().value());
    return;
  }
  std::unique_lock lock(mutex_);
  // The handler lowers the count after each startup volume, even one that failed. As each label
  // read begins with a one-second pause, three volumes hold the caller for at least three seconds.
  changed_.wait(lock, [this] { return startup_count_ == 0; });
}

bool UsbManager::stop_() {
  const TraceFn trace("Halvane::UsbManager::stop_");
  const auto deadline = std::chrono::steady_clock::now() + kStopTime;
  // Not joinable when start_ failed before creating it.
  if (watcher_.joinable()) {
    stop_watcher_->signal();
    watcher_.join();
  }
  {
    // Set under the mutex: otherwise the handler could test the flag, miss the notification and
    // then sleep for good.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // However long it takes: the registry is freed next, and the handler works in it.
  if (handler_.joinable()) handler_.join();
  return std::chrono::steady_clock::now() <= deadline;
}

void UsbManager::AddCurrentlyAvailableDevices() {
  const TraceFn trace("Halvane::UsbManager::AddCurrentlyAvailableDevices");
  int count = 0;
  // The monitor's first set of changes holds the volumes that are already mounted.
  for (const std::string& mount_point : monitor_->take_changes().arrived) {
    const std::wstring root = platform::decode_utf8(mount_point);
    if (!IsUsbDrive(root)) continue;
    queue({.kind = Event::Found, .root = root, .at_startup = true});
    ++count;
  }
  Tracer::TraceInfo("UsbManager::AddCurrentlyAvailableDevices( ): %d drives found at startup",
                    count);
}

void UsbManager::watcher_thread() {
  const TraceFn trace("Halvane::UsbManager::watcher_thread");
  // The position of the monitor in the list below. The stop signal is at 0, so it ends the loop.
  constexpr std::size_t kVolumesChanged = 1;
  while (platform::Waitable::wait_for_any({&*stop_watcher_, &*monitor_}) == kVolumesChanged) {
    survive([this] {
      const auto [removed, arrived] = monitor_->take_changes();
      // Losses are queued first. If a card was swapped at one root, the loss of the old one is
      // then handled before the arrival of the new one, and the drive ends up online.
      for (const std::string& root : removed)
        queue({.kind = Event::Lost, .root = platform::decode_utf8(root)});
      for (const std::string& root : arrived)
        queue({.kind = Event::Found, .root = platform::decode_utf8(root)});
    });
  }
}

void UsbManager::queue(Event event) {
  {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // Counted in the same locked step as the push, so the handler cannot finish the event before
    // it is counted. `event` has been moved from, hence the look at back().
    if (events_.back().at_startup) ++startup_count_;
  }
  changed_.notify_all();
}

/// Arrivals go before losses, except before an earlier loss of their own root: handled the other
/// way round, a card that was quickly put back would end up offline.
std::optional<UsbManager::Event> UsbManager::next_event() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || !events_.empty(); });
  // Events still waiting are dropped on a stop.
  if (stopping_) return std::nullopt;
  const auto arrival = std::ranges::find(events_, Event::Found, &Event::kind);
  // With Lost E, Lost F, Found F queued, the arrival is Found F and the first event for root F is
  // Lost F, so that goes first. Found F follows, and Lost E comes last.
  const auto next = arrival == events_.end()
                        ? events_.begin()
                        : std::ranges::find(events_, arrival->root, &Event::root);
  Event event = std::move(*next);
  events_.erase(next);
  return event;
}

void UsbManager::handler_thread() {
  const TraceFn trace("Halvane::UsbManager::handler_thread");
  while (const auto event = next_event()) {
    survive([&] {
      event->kind == Event::Found ? OnDriveFound(event->root) : OnDriveLost(event->root);
    });
    if (event->at_startup) {
      const std::lock_guard lock(mutex_);
      --startup_count_;
      changed_.notify_all();
    }
  }
}

void UsbManager::OnDriveFound(const std::wstring& root) {
  const TraceFn trace("Halvane::UsbManager::OnDriveFound");
  std::wstring label;
  // A volume whose label cannot be read is ignored, and no phone is made for it.
  if (!get_volume_label(root, label)) return;
  const bool is_maker_device = IsVexalDrive(root);
  Phone* phone = PhoneManager::AddPhone(label, L"");
  PhoneManager::AddPhoneDrive(phone, std::make_unique<FileSystemWin>(root), is_maker_device);
}

void UsbManager::OnDriveLost(const std::wstring& root) {
  const TraceFn trace("Halvane::UsbManager::OnDriveLost");
  PhoneDrive* drive = find_drive_by_root(root);
  // The loss of a volume that never became a drive, or is already offline, ends here.
  if (drive == nullptr) return;
  PhoneManager::OnDriveLost(drive);
  // Asked after the drive has gone offline, so it is not counted. A phone with a second drive
  // online stays.
  if (drive->phone()->count_online_drives() == 0) PhoneManager::OnPhoneLost(drive->phone());
}

PhoneDrive* UsbManager::find_drive_by_root(const std::wstring& root) {
  // Holds online drives only, so an offline drive that once had this root cannot match.
  std::vector<PhoneDrive*> drives;
  PhoneManager::GetPhoneDrives(drives);
  const auto found = std::ranges::find_if(drives, [&](const PhoneDrive* drive) {
    return drive->connection_type() == CONNECTION_MASS_STORAGE && drive->home_path() == root;
  });
  return found == drives.end() ? nullptr : *found;
}

}  // namespace Halvane
