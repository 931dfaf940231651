#pragma once

// A small world of maps and voices, and cards to put them on.

#include "support/content_server.h"
#include "support/files.h"

namespace support {

// --- Cards

inline constexpr Version kMapVersion = {0, 1, 18, 0};

std::string config_file(Version maps_version, std::uint64_t diskcache_size = 0);
/// The quota file of a current card, with some values changed. An empty value removes its line.
std::string quota_file(const Attributes& changes = {});

/// A card without maps that has met the server before.
Files blank_card(const Attributes& quota_changes = {}, Version maps_version = kMapVersion);
/// A card of the older layout, with two tiles, a voice and a font in the application's private
/// folder.
Files private_card();

/// `files` with `folder` in front of each path.
Files below(const std::string& folder, const Files& files);
/// `more` wins where both have a file.
Files merged(Files files, const Files& more);
/// Without the files that record the state of the card, which leaves the content.
Files content_of(Files card);

// --- The catalog

inline constexpr unsigned kEurope = 11;
inline constexpr unsigned kAlpenland = 121;  ///< It has a font, and the city index kAlpenIndex.
inline constexpr unsigned kBaltia = 122;     ///< It shares one tile with Alpenland.
inline constexpr unsigned kCoast = 123;      ///< All its tiles are Baltia's too.
inline constexpr unsigned kAlpenIndex = 501;
inline constexpr unsigned kEnglish = 301;
inline constexpr unsigned kGerman = 302;

/// As they lie in the disk cache.
Files tiles_of(unsigned region);
/// As they lie on a card once the region has been downloaded, add-ons included.
Files files_of(unsigned region);
/// A newer voice, as it lies in the voice folder.
Files voice_files(const std::string& folder, const std::string& version);

/// The map-tiles list for regions, by catalog id, and their files.
std::string tiles_list(const std::map<unsigned, Files>& regions);

/// Serves the regions above and both voices in version 2.0, for cards of kMapVersion.
void serve_sample_content(ContentServer& server);

}  // namespace support
