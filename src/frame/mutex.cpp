#include "halvane/mutex.h"

#include <thread>

MutexBase::~MutexBase() = default;

MutexBase::ScopedLock::ScopedLock(MutexBase* mutex) : mutex_(mutex) {
  if (mutex_ != nullptr) mutex_->enter();
}

MutexBase::ScopedLock::~ScopedLock() {
  if (mutex_ != nullptr) mutex_->exit();
}

Mutex::Mutex() = default;

Mutex::~Mutex() = default;

void Mutex::enter() {
  // Most holders leave within a time slice, so try a few times before going to sleep.
  constexpr int kAttempts = 6;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (mutex_.try_lock()) return;
    if (attempt < kAttempts) std::this_thread::yield();
  }
  mutex_.lock();
}

void Mutex::exit() {
  mutex_.unlock();
}
