#pragma once

namespace Halvane {

/// Starts the three kinds of file system in turn. The first failure is answered at once, and what
/// was started before it keeps running.
[[nodiscard]] int platform_initialize();

/// Stops them all, and the HTTP library. Afterwards no device thread runs. Failures are only
/// traced.
void platform_finalize();

}  // namespace Halvane
