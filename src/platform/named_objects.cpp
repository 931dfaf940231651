#include "platform/named_objects.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/user_folders.h"
#include "platform/utf8.h"

namespace Halvane::platform {
namespace {

void require(bool succeeded) {
  if (!succeeded) throw std::system_error(last_error());
}

std::string path_of(const std::wstring& name) {
  const auto folder = runtime_folder();
  if (!folder) throw std::system_error(make_error_code(std::errc::permission_denied));
  std::string file_name = encode_utf8(name);
  std::ranges::replace(file_name, '/', '$');
  return *folder + "/" + file_name;
}

Descriptor open_or_create(const std::string& path) {
  Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  require(static_cast<bool>(file));
  return file;
}

}  // namespace

NamedMutex::NamedMutex(const std::wstring& name) : file_(open_or_create(path_of(name))) {}

bool NamedMutex::lock() {
  threads_.lock();
  return file_.lock(Descriptor::Lock::Exclusive);
}

bool NamedMutex::unlock() {
  const bool unlocked = file_.lock(Descriptor::Lock::None);
  threads_.unlock();
  return unlocked;
}

SharedMemory::SharedMemory(const std::wstring& name, std::size_t size,
                           const std::function<void(void*)>& prepare)
    : file_(open_or_create(path_of(name))), size_(size) {
  NamedMutex opening(name + L".lock");
  const std::lock_guard lock(opening);
  // Every holder keeps a shared lock, so whoever gets the exclusive one is alone.
  const bool alone = file_.lock(Descriptor::Lock::ExclusiveIfFree);
  if (alone) {
    require(ftruncate(file_.get(), 0) == 0);
    require(fallocate(file_.get(), 0, 0, static_cast<off_t>(size)) == 0 ||
            (errno == EOPNOTSUPP && ftruncate(file_.get(), static_cast<off_t>(size)) == 0));
  }
  require(file_.lock(Descriptor::Lock::Shared));
  data_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file_.get(), 0);
  require(data_ != MAP_FAILED);
  if (alone && prepare) prepare(data_);
}

SharedMemory::~SharedMemory() {
  munmap(data_, size_);
}

NamedEvent::NamedEvent(const std::wstring& name)
    : path_(path_of(name)), file_(open_or_create(path_)) {}

bool NamedEvent::signal() {
  return pwrite(file_.get(), "!", 1, 0) == 1;
}

Waitable::Waitable(int descriptor, short events) : descriptor_(descriptor), events_(events) {
  require(static_cast<bool>(descriptor_));
}

std::optional<std::size_t> Waitable::wait_for_any(std::initializer_list<const Waitable*> sources) {
  std::vector<pollfd> waits;
  for (const Waitable* source : sources)
    waits.push_back({source->descriptor_.get(), source->events_, 0});
  if (TEMP_FAILURE_RETRY(poll(waits.data(), waits.size(), -1)) <= 0) return std::nullopt;
  const auto first =
      std::ranges::find_if(waits, [](const pollfd& wait) { return wait.revents != 0; });
  if ((first->revents & POLLNVAL) != 0) return std::nullopt;
  return static_cast<std::size_t>(first - waits.begin());
}

EventListener::EventListener(const std::wstring& name)
    : Waitable(inotify_init1(IN_NONBLOCK | IN_CLOEXEC), POLLIN) {
  const NamedEvent event(name);
  require(inotify_add_watch(descriptor_.get(), event.path_.c_str(), IN_MODIFY) >= 0);
}

bool EventListener::reset() {
  // The watch is on a file, so no record has a name behind it.
  inotify_event record{};
  while (read(descriptor_.get(), &record, sizeof record) > 0) {
    // The event's file was deleted, which must not pass for a signal.
    if ((record.mask & IN_IGNORED) != 0) return false;
  }
  return errno == EAGAIN;
}

StopSignal::StopSignal() : Waitable(eventfd(0, EFD_CLOEXEC), POLLIN) {}

void StopSignal::signal() {
  eventfd_write(descriptor_.get(), 1);
}

}  // namespace Halvane::platform
