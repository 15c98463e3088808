/// Byte helpers for test fixtures, written apart from the tool's own byte-order code so
/// that a mistake there cannot hide in the fixtures too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

using Bytes = std::vector<unsigned char>;

void AddLE16(Bytes& out, std::uint16_t v);
void AddLE32(Bytes& out, std::uint32_t v);
void AddBE32(Bytes& out, std::uint32_t v);
void Add(Bytes& out, const Bytes& more);
void Add(Bytes& out, const std::string& text);
std::uint16_t LE16At(const Bytes& b, std::size_t at);
std::uint32_t LE32At(const Bytes& b, std::size_t at);
std::uint32_t BE32At(const Bytes& b, std::size_t at);
/// Bytes that differ from position to position, seeded so fixtures are repeatable.
Bytes Pattern(std::size_t length, std::uint32_t seed);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
/// Every file below `folder`, by its path inside it (with "/"), with its bytes; but the paths
/// in `skipped` (such as "drevbank.lock", which the first run that may change a game folder
/// makes).
std::map<std::string, Bytes> FilesBelow(const std::filesystem::path& folder,
                                        std::initializer_list<std::string_view> skipped = {});

}  // namespace fixture
