#pragma once

#include "content/packages/server_package.h"
#include "halvane/voice_item.h"

namespace Halvane {

class FileSystem;

void trace_voice_item(const VoiceItem& voice);

/// Whether a file is one of those by which a folder is known to be a voice.
bool is_voice_marker(const std::wstring& path);

/// The voices that the server offers, and how they are matched with installed ones.
class VoiceBasePackage : public GridhavenPackage {
 public:
  explicit VoiceBasePackage(PackageRequest request);
  ~VoiceBasePackage() override;

  /// The entry whose file is named after the language code, or null.
  static const URLInfo* find_urlinfo_for_language(const std::wstring& code,
                                                  const std::vector<URLInfo>& catalog);

  /// Null when the server does not offer the voice.
  virtual const ServerRecord* find_voice_record(const VoiceItem& voice) const = 0;
  /// Appends what must be downloaded for the voice. False when not even its language is known.
  virtual bool find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) = 0;
  /// Fills in what the card does not tell about its voices.
  virtual void complete_voice_items(std::vector<VoiceItem>& voices) const = 0;

 protected:
  template <typename Predicate>
  const ServerRecord* find_record(Predicate matches) const;
  template <typename Predicate>
  void append_entries(std::vector<URLInfo>& entries, Predicate matches);
};

/// Older voices: a folder named after its language, with a "config.xml".
class Voice20Package : public VoiceBasePackage {
 public:
  /// `trl` asks for the feature phones' package, and falls back to the common one.
  Voice20Package(std::wstring language, bool trl);
  ~Voice20Package() override;

  /// False when the folder is no voice.
  static bool read_local_voice(FileSystem& file_system, const std::wstring& folder,
                               VoiceItem& voice, const std::vector<URLInfo>& catalog);

  int load() override;
  URLInfo make_urlinfo(const ServerRecord& record) override;
  const ServerRecord* find_voice_record(const VoiceItem& voice) const override;
  bool find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) override;
  void complete_voice_items(std::vector<VoiceItem>& /*voices*/) const override {}

 private:
  const bool trl_;
};

/// Newer voices: a folder with a skin file that names the voice's id and version.
class Voice30Package : public VoiceBasePackage {
 public:
  explicit Voice30Package(std::wstring language, std::wstring version = {}, std::wstring os = {});
  ~Voice30Package() override;

  /// `voice` becomes valid when the folder is a voice. A failure means that it could not be read.
  [[nodiscard]] static int read_local_voice(FileSystem& file_system, const std::wstring& folder,
                                            VoiceItem& voice);

  URLInfo make_urlinfo(const ServerRecord& record) override;
  const ServerRecord* find_voice_record(const VoiceItem& voice) const override;
  bool find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) override;
  void complete_voice_items(std::vector<VoiceItem>& voices) const override;
};

}  // namespace Halvane
