// A lock of the host's own, in a file that knows nothing of the library: a class Mutex in the
// global namespace that its owner must not enter twice.

#include <atomic>
#include <thread>

namespace {
std::atomic<int> made{0};
}  // namespace

class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  virtual void enter();
  virtual void exit();

 private:
  std::atomic_flag taken_;
};

Mutex::Mutex() {
  taken_.clear();
  ++made;
}

Mutex::~Mutex() = default;

void Mutex::enter() {
  while (taken_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

void Mutex::exit() {
  taken_.clear(std::memory_order_release);
}

int count_under_own_lock() {
  static Mutex mutex;
  static int count = 0;
  mutex.enter();
  const int counted = ++count;
  mutex.exit();
  return counted;
}

int own_mutexes_made() {
  return made;
}
