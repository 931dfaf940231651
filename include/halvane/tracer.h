#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>

#include "halvane/export.h"
#include "halvane/mutex.h"

namespace Halvane {

namespace platform {
class File;
}

/// One argument of a trace call. It keeps its type and only refers to text, so making one
/// allocates nothing and no format can misread it.
struct TraceArg {
  struct Integer {
    std::uint64_t bits;           ///< As an unsigned number of the argument's own width.
    std::int64_t negative_value;  ///< 0 unless the argument is below zero.
  };

  template <typename T>
  TraceArg(const T& argument) {
    if constexpr (std::is_enum_v<T>) {
      value = integer(static_cast<std::underlying_type_t<T>>(argument));
    } else if constexpr (std::is_same_v<T, bool>) {
      value = integer(int{argument});
    } else if constexpr (std::is_integral_v<T>) {
      value = integer(argument);
    } else if constexpr (std::is_floating_point_v<T>) {
      value = static_cast<double>(argument);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      value = text<char>(argument);
    } else {
      value = text<wchar_t>(argument);
    }
  }

  std::variant<Integer, double, std::string_view, std::wstring_view> value;

 private:
  template <typename T>
  static Integer integer(T number) {
    return {static_cast<std::make_unsigned_t<T>>(number),
            number > 0 ? 0 : static_cast<std::int64_t>(number)};
  }

  template <typename Char, typename T>
  static std::basic_string_view<Char> text(const T& argument) {
    if constexpr (std::is_pointer_v<T>) {
      if (argument == nullptr) return {};
    }
    return argument;
  }
};

/// The printf-style format of a trace call, narrow or wide. "%s" takes narrow or wide text; "%d",
/// "%u", "%X", "%I64d" and "%llu" take any integer. Never pass text from outside as a format.
struct TraceFormat {
  TraceFormat(const char* narrow) : text(narrow) {}
  TraceFormat(const wchar_t* wide) : text(wide) {}

  std::variant<const char*, const wchar_t*> text;
};

/// The process-wide log, set up from "hvapi.ini" by the first trace call. Any thread may trace,
/// with any lock held, and no call fails. Without a log a call formats and allocates nothing.
class HALVANE_API Tracer {
 public:
  enum TraceLevel : int { LEVEL_GENERIC, LEVEL_ERROR, LEVEL_WARNING, LEVEL_INFO, LEVEL_DEBUG };

  // The bits of the setting "traceflags".
  static constexpr int FLAG_HTTP_PROGRESS = 1;
  static constexpr int FLAG_PROCESSES = 2;

  template <typename... Args>
  static void Trace(TraceLevel level, TraceFormat format, const Args&... args) {
    if (is_enabled(level)) _Trace(level, format, {TraceArg(args)...});
  }
  template <typename... Args>
  static void TraceError(TraceFormat format, const Args&... args) {
    Trace(LEVEL_ERROR, format, args...);
  }
  template <typename... Args>
  static void TraceWarning(TraceFormat format, const Args&... args) {
    Trace(LEVEL_WARNING, format, args...);
  }
  template <typename... Args>
  static void TraceInfo(TraceFormat format, const Args&... args) {
    Trace(LEVEL_INFO, format, args...);
  }
  template <typename... Args>
  static void TraceDebug(TraceFormat format, const Args&... args) {
    Trace(LEVEL_DEBUG, format, args...);
  }
  /// Writes a generic line when "traceflags" has one of `flags`, whatever the level.
  template <typename... Args>
  static void TraceEx(int flags, TraceFormat format, const Args&... args) {
    if (has_flag(flags)) _Trace(LEVEL_GENERIC, format, {TraceArg(args)...});
  }

  /// Whether lines of this level are written: the test to make before building a costly argument.
  static bool is_enabled(TraceLevel level) noexcept;

  /// Closes the log. The next trace call opens it again and appends to it.
  static void finalize();

  ~Tracer();

 private:
  Tracer();

  bool read_config_file();
  void _Trace1(TraceLevel level, std::string_view message);
  static Tracer* GetTracer() noexcept;
  static bool has_flag(int flags) noexcept;
  static void _Trace(TraceLevel level, TraceFormat format,
                     std::initializer_list<TraceArg> args) noexcept;

  std::unique_ptr<platform::File> log_;
  int level_ = LEVEL_ERROR;
  int flags_ = 0;
  std::wstring logfile_;
  bool clear_log_ = false;

  static Mutex m_mutex;  // Guards the two below and the log. Always the innermost lock.
  static std::unique_ptr<Tracer> _instance;
  static bool _first_time;
};

/// Writes the enter and leave lines of one scope at debug level.
class HALVANE_API TraceFn {
 public:
  /// `name` and `result` must outlive the scope; the leave line shows what `result` then holds.
  explicit TraceFn(const char* name, const int* result = nullptr);
  ~TraceFn();
  TraceFn(const TraceFn&) = delete;
  TraceFn& operator=(const TraceFn&) = delete;

  const char* name() const { return name_; }

 private:
  const char* name_;
  const int* result_;
  std::uint32_t start_;
};

}  // namespace Halvane
