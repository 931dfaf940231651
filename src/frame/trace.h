#pragma once

#include "halvane/results.h"
#include "halvane/tracer.h"

namespace Halvane {

/// A TraceFn that carries the function's result: `return trace.leave(result);`. A scope that an
/// exception ends shows RC_FAILED.
class ResultTrace {
 public:
  explicit ResultTrace(const char* name) : scope_(name, &result_) {}

  const char* name() const { return scope_.name(); }
  [[nodiscard]] int leave(int result) { return result_ = result; }

 private:
  int result_ = RC_FAILED;
  TraceFn scope_;
};

constexpr const char* true_or_false(bool value) {
  return value ? "true" : "false";
}
constexpr const char* yes_or_no(bool value) {
  return value ? "yes" : "no";
}

/// Ends tracing for good, so that nothing that runs while the library is unloaded opens the log
/// again.
void stop_tracing();

}  // namespace Halvane
