#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace support {

namespace fs = std::filesystem;

/// The content of each file, by relative path with "/".
using Files = std::map<std::string, std::string>;

/// Makes the folders above it too.
void write_file(const fs::path& path, const std::string& bytes);
void write_files(const fs::path& folder, const Files& files);
std::string read_file(const fs::path& path);
/// Empty for a folder that does not exist.
Files read_files(const fs::path& folder);

/// Bytes that differ for each seed and deflate to about two thirds.
std::string noise(std::size_t size, unsigned seed);
std::string md5_of(const std::string& bytes);

enum class Compression { Deflate, Store };
/// A zip archive with the names exactly as given; one that ends in "/" is a folder.
std::string zip_of(const Files& entries, Compression compression = Compression::Deflate);

/// Runs a shell command and tells whether it succeeded.
bool run(const std::string& command);
/// What a shell command prints.
std::string output_of(const std::string& command);

}  // namespace support
