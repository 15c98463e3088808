/*
 * Builds and reads back little-endian and big-endian numbers in byte vectors, makes repeatable
 * filler bytes, and moves whole files between disk and memory. The Add functions append at the
 * end, so a fixture is written front to back in call order. The readers take an absolute position
 * and throw std::out_of_range when it runs past the end.
 */
#include "support/bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixture {

void AddLE16(Bytes& out, std::uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}

void AddLE32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((v >> shift) & 0xFF);
}

void AddBE32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

void Add(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Add(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

std::uint16_t LE16At(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t LE32At(const Bytes& b, std::size_t at) {
  // Only the top byte needs the cast: a byte of 0x80 or more shifted by 24 would not fit in the
  // int it is promoted to.
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
         (std::uint32_t(b.at(at + 3)) << 24);
}
std::uint32_t BE32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) |
         b.at(at + 3);
}

Bytes Pattern(std::size_t length, std::uint32_t seed) {
  Bytes out(length);
  std::uint32_t x = seed * 2654435761u + 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345;
    // Taken from bits 16 to 23, since the low bits of such a generator repeat after very few
    // steps.
    b = static_cast<unsigned char>(x >> 16);
  }
  return out;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, Bytes> FilesBelow(const std::filesystem::path& folder,
                                        std::initializer_list<std::string_view> skipped) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = std::filesystem::relative(entry.path(), folder).generic_string();
    // `skipped` is compared with the whole relative path, not the bare file name. Folders get no
    // entry, so an empty one leaves no trace in the map.
    if (entry.is_regular_file() &&
        std::find(skipped.begin(), skipped.end(), path) == skipped.end()) {
      files[path] = ReadFile(entry.path());
    }
  }
  return files;
}

}  // namespace fixture
