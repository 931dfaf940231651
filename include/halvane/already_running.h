#pragma once

#include <memory>

#include "halvane/export.h"

namespace Halvane {

class CSharedMem;

/// Counts the hosts that this user runs. A host makes one object at its start and keeps it.
class HALVANE_API HVAPIAlreadyRunning {
 public:
  /// Throws a std::exception when the shared counter cannot be opened.
  HVAPIAlreadyRunning();
  ~HVAPIAlreadyRunning();

  bool FirstInstance() const;
  /// The count right after this object joined it; the first object has 1.
  int GetInstanceNumber() const;
  /// Whether another object came first, or another process has the library loaded.
  bool AlreadyRunning() const;

 private:
  std::unique_ptr<CSharedMem> counter_;
  int instance_number_;
};

}  // namespace Halvane
