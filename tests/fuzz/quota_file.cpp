/*
 * Fuzzes the quota file: what is read from it must name folders on the card, and must read the
 * same after a rewrite.
 */
#include "content/card/quota_file.h"

#include "frame/paths.h"
#include "frame/text.h"
#include "fuzzer.h"

using namespace Halvane;

void fuzz(const std::string& input) {
  MemoryCard card;
  card.files[L"/card\\qf"] = input;
  const auto file = QuotaFile::find_quota_file(card);
  if (!file) return;
  for (const std::wstring& folder : {file->diskcache, file->voicefiles, file->ttffiles}) {
    // Folder names come from the file, so one with enough double dots could otherwise lead out of
    // the card's root.
    require(path_names_below(L"/card", path_combine(L"/card", folder)).has_value());
  }
  MapsappVersionInfo version;
  MapsappVersionInfo::parse_build_string(file->build, version);

  // A rewrite must never make a readable card unreadable.
  require(file->write());
  const auto again = QuotaFile::find_quota_file(card);
  require(again && again->quota == file->quota &&
          file_text(again->client_id) == file_text(file->client_id) &&
          again->client_version() == file->client_version());
}
