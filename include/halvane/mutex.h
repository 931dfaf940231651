#pragma once

#include <mutex>

#include "halvane/export.h"

class HALVANE_API NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

class HALVANE_API MutexBase : public NonCopyable {
 public:
  /// Holds a lock for one block. A null lock is allowed and does nothing.
  class HALVANE_API ScopedLock {
   public:
    explicit ScopedLock(MutexBase* mutex);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    MutexBase* mutex_;
  };

  virtual ~MutexBase();
  virtual void enter() = 0;
  virtual void exit() = 0;
};

/// A lock that its owner may enter again; it must then exit as often.
class HALVANE_API Mutex : public MutexBase {
 public:
  Mutex();
  ~Mutex() override;
  void enter() override;
  void exit() override;

 private:
  std::recursive_mutex mutex_;
};
