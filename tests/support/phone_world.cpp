/*
 * Keeps one record of plugged phones, hooks, call counts and complaints, shared by the tests and
 * the loaded module. A test resets it, plugs phones and sets hooks; the module's entry points then
 * report to enter() and look phones up, while a thread of the module waits in next_notification()
 * for what plug(), pull() and notify() queue. Phones, scripts and complaints leave as copies, so
 * nobody reads shared state once the lock is gone.
 */
#include "support/phone_world.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

namespace support {

PhoneWorld& PhoneWorld::instance() {
  static PhoneWorld world;
  return world;
}

void PhoneWorld::install_tandrel(const std::string& more_settings) {
  // The stream is a temporary, so the file is written and closed when this statement ends.
  // TANDREL_CONFIG must be set by then.
  std::ofstream(std::getenv("TANDREL_CONFIG"))
      << "LynkDev=" TANDREL_MODULE "\nLynkFile = " TANDREL_MODULE "\n"
      << more_settings;
  const std::lock_guard lock(mutex_);
  phones_.clear();
  hooks_.clear();
  calls_.clear();
  complaints_.clear();
  install_script_ = nullptr;
}

void PhoneWorld::plug(const SimulatedPhone& phone) {
  for (const SimulatedMemory& memory : phone.memories)
    std::filesystem::create_directories(memory.folder);
  {
    // Released before notify(), which takes the same mutex and would otherwise block forever.
    const std::lock_guard lock(mutex_);
    phones_.push_back(phone);
  }
  // The shift binds tighter than the "or": media 0x10 becomes 0x10000000, with kAdded added below
  // it.
  notify(phone.serial_number, phone.media << 24 | tandrel::DeviceStatus::kAdded);
}

void PhoneWorld::pull(const std::wstring& serial_number) {
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(
        phones_, [&](const SimulatedPhone& phone) { return phone.serial_number == serial_number; });
  }
  notify(serial_number, tandrel::DeviceStatus::kRemoved);
}

void PhoneWorld::notify(const std::wstring& serial_number, std::uint32_t status) {
  const std::lock_guard lock(mutex_);
  // Without a listener the change is dropped. A phone plugged before the module starts is found
  // through phones() instead.
  if (listening_) notifications_.push_back({serial_number, status});
  changed_.notify_all();
}

void PhoneWorld::on_call(const std::string& entry_point, Hook hook) {
  const std::lock_guard lock(mutex_);
  hooks_[entry_point] = std::move(hook);
}

void PhoneWorld::fail(const std::string& entry_point, tandrel::Code code) {
  on_call(entry_point, [code] { return code; });
}

void PhoneWorld::script_install(InstallScript script) {
  const std::lock_guard lock(mutex_);
  install_script_ = std::move(script);
}

int PhoneWorld::calls(const std::string& entry_point) const {
  const std::lock_guard lock(mutex_);
  return calls_.contains(entry_point) ? calls_.at(entry_point) : 0;
}

bool PhoneWorld::is_module_loaded() const {
  // RTLD_NOLOAD answers a handle only if the module is already in memory, but still counts as one
  // more reference, which has to be given back.
  void* module = dlopen(TANDREL_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (module != nullptr) dlclose(module);
  return module != nullptr;
}

std::vector<std::string> PhoneWorld::complaints() const {
  const std::lock_guard lock(mutex_);
  return complaints_;
}

tandrel::Code PhoneWorld::enter(const std::string& entry_point) {
  std::unique_lock lock(mutex_);
  ++calls_[entry_point];
  // A name without a hook gets an empty one here, which means kOk. The copy runs unlocked, so a
  // hook may itself plug, pull or replace hooks.
  const Hook hook = hooks_[entry_point];
  lock.unlock();
  return hook ? hook() : tandrel::kOk;
}

std::vector<SimulatedPhone> PhoneWorld::phones() const {
  const std::lock_guard lock(mutex_);
  return phones_;
}

std::optional<SimulatedPhone> PhoneWorld::find_phone(const std::wstring& serial_number) const {
  for (const SimulatedPhone& phone : phones()) {
    if (phone.serial_number == serial_number) return phone;
  }
  return std::nullopt;
}

PhoneWorld::InstallScript PhoneWorld::install_script() const {
  const std::lock_guard lock(mutex_);
  return install_script_;
}

void PhoneWorld::complain(const std::string& complaint) {
  const std::lock_guard lock(mutex_);
  complaints_.push_back(complaint);
}

void PhoneWorld::set_listening(bool listening) {
  const std::lock_guard lock(mutex_);
  listening_ = listening;
  // Cleared on both changes, so a new listener starts without old news. The wake-up lets a waiting
  // thread see that listening has ended.
  notifications_.clear();
  changed_.notify_all();
}

std::optional<PhoneWorld::Notification> PhoneWorld::next_notification() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !listening_ || !notifications_.empty(); });
  if (!listening_) return std::nullopt;
  const Notification notification = notifications_.front();
  notifications_.pop_front();
  return notification;
}

}  // namespace support
