#include "halvane/tracer.h"

#include <atomic>
#include <stdexcept>

#include "frame/ini_file.h"
#include "frame/trace.h"
#include "frame/trace_format.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/local_path.h"
#include "platform/process_wide.h"
#include "platform/thread.h"

namespace Halvane {
namespace {

constexpr std::size_t kMaxMessageCharacters = 1023;

// Both are read without the lock. They have no destructor, so they answer to the very end.
std::atomic<bool> known_to_have_no_log{false};
std::atomic<bool> stopped{false};

// Guarded by Tracer::m_mutex. "clearlog" empties the log when the process first opens it; a log
// that is opened again after finalize keeps what the run before has written.
bool log_was_opened = false;

bool is_silent() {
  return known_to_have_no_log || stopped;
}

const char* tag_of(Tracer::TraceLevel level) {
  switch (level) {
    case Tracer::LEVEL_GENERIC:
      return " [generic] ";
    case Tracer::LEVEL_ERROR:
      return " [Error]   ";
    case Tracer::LEVEL_WARNING:
      return " [Warning] ";
    case Tracer::LEVEL_INFO:
      return " [Info]    ";
    case Tracer::LEVEL_DEBUG:
      return " [Debug]   ";
  }
  return " [???]     ";
}

std::string_view cut_to_length(std::string_view utf8) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts_character = (utf8[i] & 0xC0) != 0x80;
    if (starts_character && characters++ == kMaxMessageCharacters) return utf8.substr(0, i);
  }
  return utf8;
}

}  // namespace

HALVANE_PROCESS_WIDE Mutex Tracer::m_mutex;
HALVANE_PROCESS_WIDE std::unique_ptr<Tracer> Tracer::_instance;
bool Tracer::_first_time = true;

Tracer::Tracer() : log_(std::make_unique<platform::File>()) {
  using Existing = platform::File::Existing;
  if (!read_config_file() || logfile_.empty() ||
      log_->create(platform::exact_native_path(logfile_),
                   clear_log_ && !log_was_opened ? Existing::Truncate : Existing::Append)) {
    throw std::runtime_error("unable to create tracer");
  }
  log_was_opened = true;
}

Tracer::~Tracer() = default;

bool Tracer::read_config_file() {
  const IniFile* settings = IniFile::instance();
  if (settings == nullptr) return false;
  const int level = settings->get_int(L"tracelevel", LEVEL_ERROR);
  if (level >= LEVEL_GENERIC && level <= LEVEL_DEBUG) level_ = level;
  logfile_ = settings->get_string(L"logfile", L"");
  clear_log_ = settings->get_int(L"clearlog", 1) == 1;
  flags_ = settings->get_int(L"traceflags", 0);
  return true;
}

/// The caller holds m_mutex.
Tracer* Tracer::GetTracer() noexcept {
  if (!_instance && _first_time && !stopped) {
    _first_time = false;
    try {
      _instance.reset(new Tracer);
      IniFile::instance()->dump();
    } catch (const std::exception&) {
      known_to_have_no_log = !_instance;
    }
  }
  return _instance.get();
}

bool Tracer::is_enabled(TraceLevel level) noexcept {
  if (is_silent()) return false;
  const Mutex::ScopedLock lock(&m_mutex);
  const Tracer* tracer = GetTracer();
  return tracer != nullptr && level <= tracer->level_;
}

bool Tracer::has_flag(int flags) noexcept {
  if (is_silent()) return false;
  const Mutex::ScopedLock lock(&m_mutex);
  const Tracer* tracer = GetTracer();
  return tracer != nullptr && (flags & tracer->flags_) != 0;
}

void Tracer::_Trace(TraceLevel level, TraceFormat format,
                    std::initializer_list<TraceArg> args) noexcept {
  try {
    const Mutex::ScopedLock lock(&m_mutex);
    if (_instance) _instance->_Trace1(level, cut_to_length(format_text(format, args)));
  } catch (const std::exception&) {
    // A line that cannot be written must not fail the work that it describes.
  }
}

void Tracer::_Trace1(TraceLevel level, std::string_view message) {
  const auto [time, milliseconds] = platform::local_time();
  const std::string line =
      format_text("%d.%d.%d %02d:%02d:%02d.%03d (%d)%s %s\n",
                  {time.tm_mday, time.tm_mon + 1, time.tm_year + 1900, time.tm_hour, time.tm_min,
                   time.tm_sec, milliseconds, platform::thread_id(), tag_of(level), message});
  static_cast<void>(log_->write(line));
}

void Tracer::finalize() {
  const Mutex::ScopedLock lock(&m_mutex);
  _instance.reset();
  _first_time = true;
  known_to_have_no_log = false;
}

void stop_tracing() {
  stopped = true;
  Tracer::finalize();  // This also waits for a line that another thread is writing.
}

TraceFn::TraceFn(const char* name, const int* result)
    : name_(name), result_(result), start_(platform::tick_count()) {
  Tracer::TraceDebug(">> enter %s", name_);
}

TraceFn::~TraceFn() {
  if (!Tracer::is_enabled(Tracer::LEVEL_DEBUG)) return;
  const std::uint32_t elapsed = platform::tick_count() - start_;
  if (result_ == nullptr) {
    Tracer::TraceDebug("<< leave %s (%d ms)", name_, elapsed);
  } else {
    Tracer::TraceDebug("<< leave %s (%d ms) ret=%d", name_, elapsed, *result_);
  }
}

}  // namespace Halvane
