/*
 * Builds the files of map cards in memory, and the catalog that a content server offers for them.
 * The same helpers feed both sides: what tiles_of() and voice_files() return is zipped by
 * serve_sample_content() and laid out on cards by files_of() and private_card(), so an expected
 * card can be put together from the parts that the server sends. Paths start relative to their own
 * folder, and below() and merged() then assemble them into a card.
 */
#include "support/sample_content.h"

namespace support {
namespace {

const Files kAlpenFont = {{"alpen.ttf", "alpen font"}};
const Files kIndexFiles = {{"alp/towns.idx", "towns"}, {"alp/streets/a.idx", "streets"}};
const Files kIndexFont = {{"index.TTF", "index font"}};

// The size is the second argument of noise() as well, so tiles of different sizes ask for
// different noise.
Files tile(const std::string& path, std::size_t size) {
  return {{path, noise(size, static_cast<unsigned>(size))}};
}

Attributes offer_zip(ContentServer& server, const std::string& type, const std::string& name,
                     const Files& files, const Attributes& more) {
  // The server is told the sum of the unpacked files, not the length of the zip.
  std::uint64_t size = 0;
  for (const auto& [path, bytes] : files) size += bytes.size();
  return merged(server.offer(type, name, zip_of(files), size), more);
}

}  // namespace

std::string config_file(Version maps_version, std::uint64_t diskcache_size) {
  std::string bytes;
  for (const std::uint32_t part : maps_version) bytes += wire::number(part);
  // The disk cache size is a 64-bit value, hence the explicit width of 8.
  return bytes + wire::number(0) + wire::number(0xFFFFFFFF) + wire::number(diskcache_size, 8);
}

std::string quota_file(const Attributes& changes) {
  // An array keeps the lines in this order, which a map would sort by key. Only keys listed here
  // can be changed, as others in `changes` are never looked up.
  const std::pair<std::string, std::string> lines[] = {{"format", "QF"},
                                                       {"client_id", "trxmaps3.0"},
                                                       {"voice_mode", "Tamsel"},
                                                       {"quota", "1000000000"},
                                                       {"diskcache", "cities\\diskcache"},
                                                       {"voicefiles", "cities"},
                                                       {"cachedats", "cities"},
                                                       {"map_version", ""},
                                                       {"languageID", "1"},
                                                       {"ttffiles", "cities"},
                                                       {"client_version", "1.3.17.0"},
                                                       {"build", ""}};
  std::string text;
  for (const auto& [key, usual] : lines) {
    const std::string value = changes.contains(key) ? changes.at(key) : usual;
    // "map_version" and "build" are empty as a rule, so they appear only when a test gives them a
    // value. In the same way, {"quota", ""} leaves out the quota line.
    if (!value.empty()) text.append(key).append(":").append(value).append("\n");
  }
  return text;
}

// The "old" texts make it visible in a comparison whether a run has rewritten these files.
Files blank_card(const Attributes& quota_changes, Version maps_version) {
  return {{"qf", quota_file(quota_changes)},
          {"cities/diskcache/config.cfg", config_file(maps_version)},
          {"cities/diskcache/CachedatHeader.cdt", "old header"},
          {"cities/diskcache/F/1/FFFFFFF1.cdt", "old tree"}};
}

Files private_card() {
  // Built from the inside out: these files and Baltia's two tiles go below "diskcache", the voice
  // folder is put beside it, and all of it moves below the private folder. The quota file has to
  // name those same folders, so a change of the layout needs both.
  const Files diskcache = {
      {"qf", quota_file({{"diskcache", "private\\20001f63\\diskcache"},
                         {"voicefiles", "private\\20001f63"},
                         {"ttffiles", "E:\\private\\20001f63\\diskcache\\fonts"}})},
      {"config.cfg", config_file(kMapVersion)},
      {"CachedatHeader.cdt", "old header"},
      {"fonts/old.ttf", "old font"}};
  return below("private/20001f63", merged(below("diskcache", merged(diskcache, tiles_of(kBaltia))),
                                          voice_files("english", "2.0")));
}

Files below(const std::string& folder, const Files& files) {
  Files moved;
  // The paths must be relative, since joining an absolute one would discard the folder.
  for (const auto& [path, bytes] : files) moved[fs::path(folder) / path] = bytes;
  return moved;
}

Files merged(Files files, const Files& more) {
  for (const auto& [path, bytes] : more) files[path] = bytes;
  return files;
}

Files content_of(Files card) {
  // Only the last part of a path counts, so these names are dropped in whichever folder they lie.
  // Of blank_card() nothing is left, while a tile such as 3C000001.cdt stays.
  std::erase_if(card, [](const auto& file) {
    const fs::path name = fs::path(file.first).filename();
    return name == "qf" || name == "config.cfg" || name == "CachedatHeader.cdt" ||
           name == "FFFFFFF1.cdt" || name == "cityindex.xml";
  });
  return card;
}

Files tiles_of(unsigned region) {
  // The tile that Alpenland and Baltia share, so it must survive when only one of the two is
  // removed from a card.
  const Files border = tile("3/C/3C000001.cdt", 3000);
  const Files coast = tile("B/0/B0000001.cdt", 4000);
  if (region == kAlpenland)
    return merged(merged(tile("A/0/A0000001.cdt", 150'000), tile("A/0/A0000002.cdt", 2000)),
                  border);
  // An id other than the two tested above gets the coast tile alone.
  return region == kBaltia ? merged(border, coast) : coast;
}

Files files_of(unsigned region) {
  const Files tiles = below("cities/diskcache", tiles_of(region));
  if (region != kAlpenland) return tiles;
  // The fonts of both downloads end up directly in "cities", whichever zip they came in, while the
  // index files get a folder inside the disk cache.
  return merged(merged(tiles, below("cities/diskcache/ClientIndex", kIndexFiles)),
                below("cities", merged(kAlpenFont, kIndexFont)));
}

// The Lua file mixes line endings and has a tab before one equals sign, so its reader has to cope
// with both. The sizes of turn.ogg agree only for versions of equal length: with "1.0" and "2.0"
// it has 13 bytes each time.
Files voice_files(const std::string& folder, const std::string& version) {
  // Between versions, one file keeps its size and one changes its name.
  return below(folder,
               {{"skin_voice.lua",
                 "id = \"" + folder + "_f\"\r\naudio_files_version\t= \"" + version + "\"\n"},
                {"turn.ogg", "turn left " + version},
                {"extra/only-" + version + ".ogg", "extra"}});
}

std::string tiles_list(const std::map<unsigned, Files>& regions) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Package>\n";
  for (const auto& [id, tiles] : regions) {
    // The list uses the id without its first digit: 121 becomes "21", which is the IDID that the
    // catalog gives Alpenland.
    xml += "<File Description=\"Region\" Id=\"" + std::to_string(id).substr(1) + "\">";
    for (const auto& [path, bytes] : tiles)
      xml += "<Tile>" + fs::path(path).stem().string() + "</Tile>";
    xml += "</File>\n";
  }
  return xml + "</Package>\n";
}

void serve_sample_content(ContentServer& server) {
  // Names the tiles only. The font in Alpenland's zip is not in this list.
  const std::string list = tiles_list({{kAlpenland, tiles_of(kAlpenland)},
                                       {kBaltia, tiles_of(kBaltia)},
                                       {kCoast, tiles_of(kCoast)}});
  server.set_version(kMapVersion);
  // The second number of an entry is 0 or the first number of another one: {4, 3} ties the coast
  // to Baltia, not to Europe. The CityIndex of Alpenland has to equal the number of the index
  // entry, kAlpenIndex.
  server.set_package(
      "map5",
      {{1, 0, u"Europe", {{"Type", "Category"}, {"IDID", "1"}}},
       {2, 1, u"Alpenland",
        offer_zip(server, "Region", "alpenland.zip", merged(tiles_of(kAlpenland), kAlpenFont),
                  {{"IDID", "21"}, {"CityIndex", "501"}})},
       {3, 1, u"Baltia",
        offer_zip(server, "Region", "baltia.zip", tiles_of(kBaltia), {{"IDID", "22"}})},
       {4, 3, u"Côte",
        offer_zip(server, "Region", "coast.zip", tiles_of(kCoast), {{"IDID", "23"}})},
       {kAlpenIndex, 0, u"Alpenland index",
        offer_zip(server, "CityIndex", "index.zip", merged(kIndexFiles, kIndexFont),
                  {{"Ver", "7"}})},
       {6, 0, u"Tiles", {{"Type", "Maptiles"}, {"File", server.set_file("tiles.xml", list)}}}});
  // Each voiceid has to match the id that voice_files() writes into skin_voice.lua, which is the
  // folder with "_f" behind it: "english" gives "english_f".
  server.set_package("gridhavenvoicepkg30",
                     {{300, 0, u"Voices", {{"Type", "Category"}}},
                      {kEnglish, 300, u"English",
                       offer_zip(server, "Voice", "english.zip", voice_files("english", "2.0"),
                                 {{"voiceid", "english_f"}, {"lang", "L01"}, {"Ver", "2.0"}})},
                      {kGerman, 300, u"Deutsch",
                       offer_zip(server, "Voice", "german.zip", voice_files("german", "2.0"),
                                 {{"voiceid", "german_f"}, {"lang", "L03"}, {"Ver", "2.0"}})}});
}

}  // namespace support
