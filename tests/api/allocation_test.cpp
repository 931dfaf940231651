// A program of its own, because it replaces operator new.

#include <cstdlib>
#include <iostream>
#include <string>

#include "halvane/halvane.h"

namespace {

int allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  return std::malloc(size);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

int main() {
  using namespace Halvane;
  const std::wstring path(100, L'x');
  Tracer::TraceError("the first call looks for the settings file");
  const int before = allocations;
  to_string(path);
  if (allocations == before) return std::cerr << "the library's allocations are not counted\n", 1;

  allocations = 0;
  {
    const TraceFn scope("a name that is too long for a small string", &before);
    Tracer::TraceError(L"%s of %I64d bytes, %g%%", path, 1, 2.5);
    Tracer::TraceEx(Tracer::FLAG_HTTP_PROGRESS, "%s", path.c_str());
  }
  std::cout << "tracing without a log allocated " << allocations << " times\n";
  return allocations;
}
