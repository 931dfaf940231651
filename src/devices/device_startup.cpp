#include "devices/device_startup.h"

#include "devices/connectivity/qrv_file_system.h"
#include "devices/filesystem/file_system_kw.h"
#include "frame/trace.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

void trace_stop(const char* file_system, int result) {
  if (result != RC_OK) Tracer::TraceError("error in %s::finalize( ): %d", file_system, result);
}

}  // namespace

int platform_initialize() {
  int result = FileSystemKW::initialize();
  if (result == RC_OK) result = FileSystemWin::initialize();
  if (result == RC_OK) result = QRVFileSystem::initialize();
  return result;
}

void platform_finalize() {
  trace_stop("FileSystemKW", FileSystemKW::finalize());
  trace_stop("FileSystemWin", FileSystemWin::finalize());
  trace_stop("QRVFileSystem", QRVFileSystem::finalize());
  cleanup_http_library();
}

}  // namespace Halvane
