#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/connectivity/tandrel_api.h"

namespace support {

struct SimulatedMemory {
  std::wstring name;
  const wchar_t* type;  ///< May be null.
  std::filesystem::path folder;
};

struct SimulatedPhone {
  static constexpr std::uint64_t kMemorySize = 1'000'000'000;

  std::wstring serial_number = L"SN1";
  std::wstring name = L"Ada's phone";
  std::wstring model = L"Phone-A";
  std::uint32_t device_class = 0x2000020;
  std::uint32_t generation = 500;
  std::uint32_t media = 0x10;
  std::wstring imsi = L"26201";
  std::wstring iccid = L"9814325476";
  std::vector<SimulatedMemory> memories = {};
};

/// The phones that the simulated Tandrel finds, and what the tests want it to do. It is a library
/// of its own, which the tests link, so that the module itself can really be loaded and unloaded.
class PhoneWorld {
 public:
  /// Runs on a thread of the module and answers as LYNAInstallApplication.
  using InstallScript = std::function<tandrel::Code(const std::filesystem::path& installer,
                                                    tandrel::ILynkFileNotify&)>;
  /// Runs when an entry point is called. Any answer but kOk makes the call fail with it.
  using Hook = std::function<tandrel::Code()>;

  struct Notification {
    std::wstring serial_number;
    std::uint32_t status;
  };

  static PhoneWorld& instance();

  // --- For the tests

  /// Forgets everything, and points TANDREL_CONFIG's file at the module.
  void install_tandrel(const std::string& more_settings = "");
  void plug(const SimulatedPhone& phone);
  void pull(const std::wstring& serial_number);
  /// Sends OnDeviceUpdated alone.
  void notify(const std::wstring& serial_number, std::uint32_t status);
  void on_call(const std::string& entry_point, Hook hook);
  void fail(const std::string& entry_point, tandrel::Code code);
  void script_install(InstallScript script);

  int calls(const std::string& entry_point) const;
  bool is_module_loaded() const;
  /// Handles and records that were never released, or released without having been handed out.
  std::vector<std::string> complaints() const;

  // --- For the module

  tandrel::Code enter(const std::string& entry_point);
  std::vector<SimulatedPhone> phones() const;
  std::optional<SimulatedPhone> find_phone(const std::wstring& serial_number) const;
  InstallScript install_script() const;
  void complain(const std::string& complaint);
  /// Notifications are queued only while somebody listens.
  void set_listening(bool listening);
  /// Waits for one; nothing once nobody listens.
  std::optional<Notification> next_notification();

 private:
  mutable std::mutex mutex_;  // Guards everything below.
  std::condition_variable changed_;
  std::vector<SimulatedPhone> phones_;
  std::map<std::string, Hook> hooks_;
  std::map<std::string, int> calls_;
  InstallScript install_script_;
  std::vector<std::string> complaints_;
  bool listening_ = false;
  std::deque<Notification> notifications_;
};

}  // namespace support
