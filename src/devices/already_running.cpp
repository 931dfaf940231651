#include "halvane/already_running.h"

#include <algorithm>
#include <array>

#include "frame/paths.h"
#include "frame/shared_mem.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"
#include "platform/processes.h"

namespace Halvane {
namespace {

constexpr wchar_t kCounterName[] = L"Gridhaven API";
constexpr std::array<std::string_view, 2> kKnownApplications = {"grid haven.exe", "kilnware.exe"};

std::string module_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

bool is_known_application(const std::string& name) {
  return std::ranges::any_of(kKnownApplications, [&](std::string_view known) {
    return known == name || known == name + ".exe";
  });
}

void trace_file_version(const std::string& path) {
  const std::string text = platform::module_version(path);
  if (text.empty()) return;
  const auto version = parse_version(to_wstring(text));
  Tracer::TraceDebug("GetFileVersionInfo for %s returned with %s", path,
                     version ? "TRUE" : "FALSE");
  if (version) Tracer::TraceDebug("version of %s: %s", path, version->ToString());
}

bool has_library_loaded(std::uint32_t process_id) {
  const auto program = platform::process_program(process_id);
  if (!program) {
    Tracer::TraceEx(Tracer::FLAG_PROCESSES, "Process: %s  (PID: %u - OpenProcess() failed)",
                    "<unknown>", process_id);
    return false;
  }
  std::vector<std::string> modules;
  if (const auto error = platform::process_modules(process_id, modules)) {
    Tracer::TraceEx(Tracer::FLAG_PROCESSES,
                    "Process: %s  (PID: %u): EnumProcessModules failed (%d)", "<unknown>",
                    process_id, error.value());
    return false;
  }

  Tracer::TraceEx(Tracer::FLAG_PROCESSES, "Process: %s  (PID: %u)", module_name(*program),
                  process_id);
  const std::string application = to_lower(module_name(*program));
  const bool known = is_known_application(application);
  if (known) Tracer::TraceDebug("known HVAPI application '%s' found.", application);

  for (const std::string& module : modules) {
    Tracer::TraceEx(Tracer::FLAG_PROCESSES, "  Module: %s", module_name(module));
    if (!platform::is_own_module(to_lower(module_name(module)))) continue;
    if (!known) Tracer::TraceInfo("unknown HVAPI application %s found", application);
    trace_file_version(*program);
    trace_file_version(module);
    return true;
  }
  return false;
}

/// Applications that are built on an older library do not count themselves.
bool FindOldGridhaven() {
  const TraceFn trace("Halvane::FindOldGridhaven");
  Tracer::TraceDebug("inspecting currently running processes for old HVAPI application...");
  const auto process_ids = platform::other_process_ids();
  return process_ids && std::ranges::any_of(*process_ids, has_library_loaded);
}

int add_to(CSharedMem& counter, int change) {
  const int count = counter.lock() += change;
  counter.unlock();
  return count;
}

}  // namespace

HVAPIAlreadyRunning::HVAPIAlreadyRunning()
    : counter_(std::make_unique<CSharedMem>(kCounterName, false)),
      instance_number_(add_to(*counter_, 1)) {}

HVAPIAlreadyRunning::~HVAPIAlreadyRunning() {
  add_to(*counter_, -1);
}

bool HVAPIAlreadyRunning::FirstInstance() const {
  return instance_number_ == 1;
}

int HVAPIAlreadyRunning::GetInstanceNumber() const {
  return instance_number_;
}

bool HVAPIAlreadyRunning::AlreadyRunning() const {
  const TraceFn trace("Halvane::HVAPIAlreadyRunning::AlreadyRunning");
  const bool running = !FirstInstance() || FindOldGridhaven();
  Tracer::TraceInfo("%s: %s", trace.name(), true_or_false(running));
  return running;
}

}  // namespace Halvane
