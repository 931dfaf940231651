/*
 * Builds the library's exception and logs its message the moment it is created.
 */
#include "frame/exceptions.h"

#include "frame/trace.h"

namespace Halvane {

Exception::Exception(std::string message, int code) : message_(std::move(message)), code_(code) {
  Tracer::TraceError("Exception created (%s)", message_);
}

}  // namespace Halvane
