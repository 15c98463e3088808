// The mod package reader and the manifest parser on any bytes. As an archive: a refusal, or
// entries whose names keep the rules and whose data, read whole, is exactly the size its
// headers give (never more reaches the sink), or is refused; the manifest in it, if any,
// through the parser. As a manifest: a refusal, or a head that the writer writes and the
// parser reads back as it was.
#include "bank/mod_manifest.h"
#include "bank/zip_archive.h"
#include "bank/zip_names.h"
#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"

using namespace bank;
using namespace platform;

namespace {

void Manifests(std::string_view text) {
  try {
    Manifest manifest = ParseManifest(text);
    std::vector<std::string> lines;
    int last = 0;
    for (const ManifestLine& line : manifest.body) {
      FUZZ_REQUIRE(line.number > last);
      last = line.number;
      lines.push_back(line.text);
    }
    Manifest again = ParseManifest(ManifestText(manifest.head, lines));
    FUZZ_REQUIRE(again.head == manifest.head);
    FUZZ_REQUIRE(again.body.size() == lines.size());
  } catch (const ManifestRefusal&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Manifests(std::string_view(reinterpret_cast<const char*>(data), size));
  MemoryStream archive(std::vector<unsigned char>(data, data + size));
  try {
    // Smaller limits than a package's, so that a run stays quick.
    ZipReader reader(archive, ZipLimits{.totalSize = 1 << 24, .entrySize = 1 << 22});
    for (const ZipEntry& entry : reader.Entries()) {
      FUZZ_REQUIRE(!EntryNameProblem(entry.name));
      FUZZ_REQUIRE(entry.size <= (1u << 22));
      try {
        std::uint64_t got = 0;
        reader.Read(entry, [&](std::span<const unsigned char> block) {
          got += block.size();
          FUZZ_REQUIRE(got <= entry.size);
        });
        FUZZ_REQUIRE(got == entry.size);
      } catch (const ZipRefusal&) {
      }
    }
    if (const ZipEntry* manifest = reader.Find(kManifestName)) {
      try {
        std::vector<unsigned char> text = reader.ReadAll(*manifest);
        Manifests(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        ReadManifest(reader);
      } catch (const ZipRefusal&) {
      } catch (const ManifestRefusal&) {
      }
    }
  } catch (const ZipRefusal&) {
  } catch (const Failure&) {
  }
  return 0;
}
