#pragma once

#include "transfers/download_package.h"

namespace Halvane {

/// A download package that takes its files from kilnware's output folder.
class KWDownloadPackage : public DownloadPackage {
 public:
  /// `folder` is a local folder or an "http://" address. When it is empty, the items' URLs count.
  KWDownloadPackage(PhoneDrive& drive, std::wstring folder);
  ~KWDownloadPackage() override;

  [[nodiscard]] int download();

 private:
  Source source_path(const std::wstring& url) const override;

  const std::wstring folder_;
};

}  // namespace Halvane
