/*
 * Moves whole files between disk and memory as byte strings, and makes test data: seeded noise,
 * MD5 sums, zip archives and the output of shell commands. A Files map is the common form:
 * read_files fills one from a folder, write_files spreads one over a folder and zip_of packs one.
 * Failed writing or packing throws, while reading something absent gives an empty result.
 */
#include "support/files.h"

#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace support {

void write_file(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // The flush makes a full disk show here; an error in the stream's destructor would go unnoticed.
  if (!(std::ofstream(path, std::ios::binary) << bytes << std::flush)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void write_files(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) write_file(folder / name, bytes);
}

std::string read_file(const fs::path& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

Files read_files(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders themselves are not listed, so an empty one leaves no trace in the map.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder)] = read_file(entry);
  }
  return files;
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // The 34 characters from '0' to 'Q' carry about 5.1 of 8 bits, hence the two thirds. The
  // standard fixes the sequence of mt19937, so a seed gives the same bytes everywhere.
  for (char& byte : bytes) byte = static_cast<char>('0' + random() % 34);
  return bytes;
}

std::string md5_of(const std::string& bytes) {
  unsigned char digest[16];
  EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
  std::string hex;
  for (const unsigned char byte : digest) {
    hex += "0123456789abcdef"[byte / 16];
    hex += "0123456789abcdef"[byte % 16];
  }
  return hex;
}

std::string zip_of(const Files& entries, Compression compression) {
  // libzip writes no archive without entries; this is the end record alone.
  if (entries.empty()) return std::string("PK\5\6").append(18, '\0');

  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  // zip_close gives up the archive's reference to the source; this second one keeps the buffer
  // alive for reading.
  zip_source_keep(memory);
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, nullptr);
  for (const auto& [name, bytes] : entries) {
    const zip_int64_t index =
        zip_file_add(archive, name.c_str(),
                     zip_source_buffer(archive, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_file_set_mtime(archive, index, 1'000'000'000, 0);  // The same entries give the same bytes.
    zip_set_file_compression(archive, index,
                             compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
  }
  zip_stat_t status;
  if (zip_close(archive) != 0 || zip_source_stat(memory, &status) != 0 ||
      zip_source_open(memory) != 0) {
    throw std::runtime_error("cannot make an archive");
  }
  std::string bytes(status.size, '\0');
  zip_source_read(memory, bytes.data(), bytes.size());
  zip_source_close(memory);
  zip_source_free(memory);
  return bytes;
}

bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string output_of(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // An int tells EOF apart from the byte 0xFF.
    for (int character; (character = std::fgetc(pipe)) != EOF;)
      output += static_cast<char>(character);
    pclose(pipe);
  }
  return output;
}

}  // namespace support
