#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/connectivity/tandrel_api.h"
#include "platform/shared_library.h"

namespace Halvane {

/// One module of Tandrel: loaded by its first user and unloaded by its last, and in between
/// unloaded and loaded again as Tandrel's service stops and starts. Any thread may call.
class TandrelModule {
 public:
  /// Keeps the module loaded, and with it every record that it has handed out.
  ///
  /// Taking a claim never waits, not even while an unload waits for the claims that exist. So a
  /// callback can call into the module while a host thread is blocked inside it.
  class Claim {
   public:
    explicit Claim(TandrelModule& module);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    /// Null when the module is not loaded.
    const platform::SharedLibrary* library() const { return library_; }

   private:
    TandrelModule& module_;
    const platform::SharedLibrary* library_;
  };

  /// `name` is the module's key in Tandrel's settings and the prefix of its own entry points.
  TandrelModule(std::string name, std::string fallback_file);
  ~TandrelModule();

  // The caller of these two must hold no claim.

  /// Counts a user even when it fails, so every call needs its terminate.
  [[nodiscard]] tandrel::Code initialize(std::uint32_t version, std::uint32_t flags);
  tandrel::Code terminate(std::uint32_t argument);

 private:
  class Watcher;

  bool is_loaded();
  bool has_terminate();
  std::unique_ptr<platform::SharedLibrary> load_library() const;
  void publish(std::unique_ptr<platform::SharedLibrary> library);
  void unload(std::uint32_t argument);
  void on_service_stopped();
  void on_service_started();

  const std::string name_;
  const std::string fallback_file_;

  std::mutex claims_mutex_;  // Guards the three below. Never held during a call into the module.
  std::condition_variable unclaimed_;
  std::unique_ptr<platform::SharedLibrary> library_;
  int claims_ = 0;

  std::mutex change_mutex_;  // Guards the three below, and is held while loading or unloading.
  std::uint32_t saved_version_ = 0;
  std::uint32_t references_ = 0;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace Halvane
