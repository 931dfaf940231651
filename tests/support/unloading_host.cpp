// unloading_host LIBRARY ROOT [finalize]: loads the library by hand, starts it, perhaps stops it,
// and unloads it, twice over. Fails when the library or one of its threads stays behind.

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

namespace {

template <typename Function>
Function* find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

auto thread_count() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argv[2];
  long threads = 0;
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) return std::cerr << dlerror() << '\n', 1;
    find<int(const std::wstring&)>(
        library,
        "_ZN7Halvane15set_server_rootERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE")(
        std::wstring(root.begin(), root.end()));
    find<int(int)>(library, "_ZN7Halvane10initializeENS_15InitializeFlagsE")(1);
    if (argc > 3) find<int()>(library, "_ZN7Halvane8finalizeEv")();
    dlclose(library);
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != nullptr) return std::cerr << "still loaded\n", 1;
    // The first round may start a sanitizer's own thread.
    if (round > 0 && thread_count() > threads + 1) return std::cerr << "threads left\n", 1;
    threads = thread_count();
  }
}
