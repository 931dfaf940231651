#pragma once

#include <initializer_list>
#include <string>

#include "halvane/tracer.h"

namespace Halvane {

/// Fills a trace format, as UTF-8 and whatever the locale. An argument is printed by its own type,
/// so a conversion that does not fit it cannot do harm; one without an argument stays as it stands.
std::string format_text(TraceFormat format, std::initializer_list<TraceArg> args);

}  // namespace Halvane
