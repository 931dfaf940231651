#pragma once

#include <string>

#include "halvane/mutex.h"

namespace Halvane {

/// A setting that the host may change while another of its threads reads it.
class SharedText {
 public:
  explicit SharedText(std::string text) : text_(std::move(text)) {}

  std::string get() const {
    const Mutex::ScopedLock lock(&mutex_);
    return text_;
  }

  void set(std::string text) {
    const Mutex::ScopedLock lock(&mutex_);
    text_ = std::move(text);
  }

 private:
  mutable Mutex mutex_;  // Guards text_.
  std::string text_;
};

}  // namespace Halvane
