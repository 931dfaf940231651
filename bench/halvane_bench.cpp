// Each repetition runs both sides of a pair one after the other, in the current folder. Read the
// "median" rows: `ratio` is the library's time over that of the other side.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "support/sample_content.h"

using namespace support;

namespace {

constexpr int kRepetitions = 7;
constexpr unsigned kFirstRegion = 11;

struct Measurement {
  double seconds = 0;
  double peak_mib = 0;
};

Measurement time_host(const ContentServer& server, const std::string& arguments) {
  Measurement measured;
  std::istringstream output(
      output_of("'" TIMED_HOST "' localhost:" + std::to_string(server.port()) + " " + arguments));
  if (!(output >> measured.seconds >> measured.peak_mib))
    throw std::runtime_error("failed: " + arguments);
  return measured;
}

double time_shell(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (!run(command)) throw std::runtime_error("failed: " + command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, Measurement library, double other_seconds) {
  state.SetIterationTime(library.seconds);
  state.counters["other_s"] = other_seconds;
  state.counters["ratio"] = library.seconds / other_seconds;
  state.counters["peak_MiB"] = library.peak_mib;
}

/// A new folder, with nothing left to write back from the run before. The old ones are kept, since
/// ext4 is slow to reuse the inodes of files that were just deleted.
std::string fresh_card() {
  static int count = 0;
  const std::string card = "card" + std::to_string(++count);
  write_files(card, blank_card());
  run("sync -f .");
  return card;
}

std::string tile_path(unsigned number) {
  char path[32];
  std::snprintf(path, sizeof path, "%X/%X/%08X.cdt", number % 16, number / 16 % 16, number);
  return path;
}

Record region(unsigned number, Attributes attributes) {
  attributes["IDID"] = std::to_string(number);
  return {number, 0, u"Region", attributes};
}

struct Server : ContentServer {
  Server() { set_version(kMapVersion); }
};

void DownloadRegionAgainstCurlMd5sumUnzipSync(benchmark::State& state) {
  static Server server;
  [[maybe_unused]] static const bool served = [] {
    Files tiles;
    for (unsigned i = 0; i < 10'000; ++i) tiles[tile_path(i)] = noise(20'000, i);
    server.set_package(
        "map5", {region(1, server.offer("Region", "region.zip", zip_of(tiles), 200'000'000))});
    return true;
  }();
  for (auto _ : state) {
    const std::string card = fresh_card();
    const double fetch = time_shell("curl -sfO " + server.url_of("region.zip"));
    const double tools = time_shell("md5sum region.zip >/dev/null && unzip -q region.zip -d " +
                                    card + "/cities/diskcache && sync -f " + card);
    // One pass of MD5, inflating and writing, with nothing to do for each file: what storing
    // cannot go below.
    const std::string whole = fresh_card();
    const double one_pass = time_shell("md5sum region.zip >/dev/null && unzip -p region.zip > " +
                                       whole + "/region && sync -f " + whole);
    fs::remove("region.zip");
    const Measurement library =
        time_host(server, "download " + fresh_card() + " " + std::to_string(kFirstRegion));
    report(state, library, fetch + tools);
    state.counters["limit_s"] = fetch + one_pass;
    state.counters["limit_ratio"] = (fetch + one_pass) / (fetch + tools);
  }
}

void DownloadFileAgainstCurlMd5sum(benchmark::State& state) {
  static Server server;
  static const std::string url = server.set_file("large.bin", noise(512 << 20, 1));
  for (auto _ : state) {
    const double tools = time_shell("curl -sfO " + url + " && md5sum large.bin >/dev/null");
    fs::remove("large.bin");
    report(state, time_host(server, "file . " + url), tools);
    fs::remove("large.bin");
  }
}

void Catalog20000Against5000Records(benchmark::State& state) {
  const auto measure = [](unsigned count) {
    Server server;
    std::vector<Record> records;
    const Attributes attributes = server.offer("Region", "region.zip", "");
    for (unsigned i = 1; i <= count; ++i) {
      records.push_back(region(i, attributes));
      records.back().parent_id = i / 10;
    }
    server.set_package("map5", records);
    return time_host(server, "catalog " + fresh_card());
  };
  for (auto _ : state) {
    const double smaller = measure(5000).seconds;
    report(state, measure(20'000), smaller);
  }
}

/// Lists the regions of a card of fifty tiles a region and deletes the first, against a card of a
/// quarter of its regions.
void list_and_delete(benchmark::State& state, unsigned region_count) {
  const auto measure = [](unsigned count) {
    // Each region has fifty tiles of its own and shares the first of the next one.
    std::map<unsigned, Files> regions;
    std::vector<Record> records;
    for (unsigned number = 1; number <= count; ++number) {
      Files& tiles = regions[static_cast<unsigned>(std::stoul("1" + std::to_string(number)))];
      for (unsigned i = 0; i <= 50; ++i)
        tiles[tile_path(((number - 1) * 50 + i) % (count * 50))] = "";
      records.push_back(region(number, {{"Type", "Region"}}));
    }
    Server server;
    records.push_back(
        {0,
         0,
         u"Tiles",
         {{"Type", "Maptiles"}, {"File", server.set_file("tiles.xml", tiles_list(regions))}}});
    server.set_package("map5", records);

    const std::string card = "tiles" + std::to_string(count);
    if (!fs::exists(card)) {
      write_files(card, blank_card());
      for (const auto& [id, tiles] : regions) write_files(card + "/cities/diskcache", tiles);
    }
    write_files(card + "/cities/diskcache", regions[kFirstRegion]);
    run("sync -f .");
    return time_host(server, "delete " + card + " " + std::to_string(kFirstRegion));
  };
  for (auto _ : state) {
    const double smaller = measure(region_count / 4).seconds;
    report(state, measure(region_count), smaller);
  }
}

void ListAndDelete100000Against25000Tiles(benchmark::State& state) {
  list_and_delete(state, 2000);
}

void ListAndDelete400000Against100000Tiles(benchmark::State& state) {
  list_and_delete(state, 8000);
}

void as_pair(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->DisplayAggregatesOnly();
}

BENCHMARK(DownloadRegionAgainstCurlMd5sumUnzipSync)->Apply(as_pair);
BENCHMARK(DownloadFileAgainstCurlMd5sum)->Apply(as_pair);
BENCHMARK(Catalog20000Against5000Records)->Apply(as_pair);
BENCHMARK(ListAndDelete100000Against25000Tiles)->Apply(as_pair);
BENCHMARK(ListAndDelete400000Against100000Tiles)->Apply(as_pair);

}  // namespace
