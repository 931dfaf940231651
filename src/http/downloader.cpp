#include "http/downloader.h"

#include "frame/trace.h"

namespace Halvane {

Downloader::~Downloader() {
  const TraceFn trace("Halvane::Downloader::~Downloader");
}

}  // namespace Halvane
