#include "devices/connectivity/tandrel_module.h"

#include <thread>

#include "frame/deployment.h"
#include "frame/exceptions.h"
#include "platform/named_objects.h"
#include "platform/system_settings.h"

namespace Halvane {
namespace {

/// A bit of the setting "Options".
constexpr std::uint32_t kNoWatcher = 1;

}  // namespace

/// Follows the service on a thread of its own. Its destructor waits for that thread, which may need
/// the module's change_mutex_.
class TandrelModule::Watcher {
 public:
  explicit Watcher(TandrelModule& module)
      : thread_([this, &module] { best_effort([&] { run(module); }); }) {}

  ~Watcher() {
    stop_.signal();
    thread_.join();
  }

 private:
  enum Source : std::size_t { kStop, kServiceStopped, kServiceStarted };

  void run(TandrelModule& module) {
    for (;;) {
      const auto source =
          platform::Waitable::wait_for_any({&stop_, &service_stopped_, &service_started_});
      // Reset first, so that a signal that comes while the module changes is not lost.
      if (source == kServiceStopped && service_stopped_.reset()) {
        module.on_service_stopped();
      } else if (source == kServiceStarted && service_started_.reset()) {
        module.on_service_started();
      } else {
        return;
      }
    }
  }

  platform::StopSignal stop_;
  platform::EventListener service_stopped_{deployment::kTandrelStopEvent};
  platform::EventListener service_started_{deployment::kTandrelStartEvent};
  std::thread thread_;
};

TandrelModule::Claim::Claim(TandrelModule& module) : module_(module) {
  const std::lock_guard lock(module_.claims_mutex_);
  library_ = module_.library_.get();
  if (library_ != nullptr) ++module_.claims_;
}

TandrelModule::Claim::~Claim() {
  if (library_ == nullptr) return;
  const std::lock_guard lock(module_.claims_mutex_);
  if (--module_.claims_ == 0) module_.unclaimed_.notify_all();
}

TandrelModule::TandrelModule(std::string name, std::string fallback_file)
    : name_(std::move(name)), fallback_file_(std::move(fallback_file)) {}

TandrelModule::~TandrelModule() = default;

bool TandrelModule::is_loaded() {
  return Claim(*this).library() != nullptr;
}

std::unique_ptr<platform::SharedLibrary> TandrelModule::load_library() const {
  auto library = platform::SharedLibrary::load(platform::tandrel_setting(name_).value_or(""));
  return library ? std::move(library) : platform::SharedLibrary::load(fallback_file_);
}

void TandrelModule::publish(std::unique_ptr<platform::SharedLibrary> library) {
  const std::lock_guard lock(claims_mutex_);
  library_ = std::move(library);
}

void TandrelModule::unload(std::uint32_t argument) {
  std::unique_ptr<platform::SharedLibrary> library;
  {
    std::unique_lock lock(claims_mutex_);
    unclaimed_.wait(lock, [this] { return claims_ == 0; });
    library = std::move(library_);
  }
  if (!library) return;
  if (auto* terminate = library->find<tandrel::TerminateFunction>((name_ + "_Terminate").c_str())) {
    terminate(argument);
  }
}

tandrel::Code TandrelModule::initialize(std::uint32_t version, std::uint32_t flags) {
  std::unique_ptr<Watcher> old_watcher;  // Declared first, so that it ends without the lock.
  const std::lock_guard lock(change_mutex_);
  ++references_;
  if (is_loaded()) return tandrel::kOk;

  auto library = load_library();
  if (!library) return tandrel::kLibraryNotFound;
  auto* initialize = library->find<tandrel::InitializeFunction>((name_ + "_Initialize").c_str());
  if (initialize == nullptr) {
    publish(std::move(library));
    return tandrel::kEntryPointNotFound;
  }
  saved_version_ = version;
  if (const tandrel::Code code = initialize(version, flags); tandrel::is_failure(code)) return code;
  publish(std::move(library));

  old_watcher = std::move(watcher_);
  try {
    if ((platform::tandrel_number("Options") & kNoWatcher) == 0)
      watcher_ = std::make_unique<Watcher>(*this);
  } catch (const std::system_error&) {
    // The module works without a watcher; it only does not follow the service.
  }
  return tandrel::kOk;
}

tandrel::Code TandrelModule::terminate(std::uint32_t argument) {
  std::unique_ptr<Watcher> old_watcher;  // Declared first, so that it ends without the lock.
  const std::lock_guard lock(change_mutex_);
  if (references_ == 0) return tandrel::kNotInitialized;
  if (--references_ == 0) {
    unload(argument);
    old_watcher = std::move(watcher_);
  }
  return tandrel::kOk;
}

void TandrelModule::on_service_stopped() {
  const std::lock_guard lock(change_mutex_);
  // Without an entry point to end it, the module stays until its last user terminates it.
  if (!has_terminate()) return;
  unload(0);
}

bool TandrelModule::has_terminate() {
  const Claim claim(*this);
  return claim.library() != nullptr && claim.library()->find<tandrel::TerminateFunction>(
                                           (name_ + "_Terminate").c_str()) != nullptr;
}

void TandrelModule::on_service_started() {
  const std::lock_guard lock(change_mutex_);
  if (references_ == 0 || is_loaded()) return;
  auto library = load_library();
  if (!library) return;
  if (auto* initialize =
          library->find<tandrel::InitializeFunction>((name_ + "_Initialize").c_str())) {
    initialize(saved_version_, 0);
  }
  publish(std::move(library));
}

}  // namespace Halvane
