/*
 * Tests the ZIP reader and writer on archives held in memory. For the reader, a `ZipModel`
 * describes an archive, `Build()` turns it into bytes, and a `ZipReader` opens them through a
 * `MemoryStream`. The refusal cases mostly start from a fresh `Package()`, alter it, and compare
 * the problem and entry name that the `ZipRefusal` carries, as well as whether it came at opening
 * or only while data was read. The writer is tested by reading its output back, or by an `Add`
 * that must refuse. The order and sizes of the entries in `Package()` matter, since cases address
 * them by index and count their bytes.
 */
#include "bank/zip_archive.h"

#include <gtest/gtest.h>

#include <functional>

#include "bank/zip_names.h"
#include "platform/memory_stream.h"
#include "support/zip_model.h"

namespace bank {
namespace {

using fixture::Bytes;
using fixture::ZipModel;
using fixture::ZipModelEntry;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Sets only the name, content and packing; the rest keeps the model's defaults. A test then
// overrides single fields, such as `size` or `crc`, to make a header say something other than the
// content.
ZipModelEntry File(const std::string& name, const std::string& content, bool deflate = false) {
  ZipModelEntry entry;
  entry.name = name;
  entry.content = Text(content);
  entry.deflate = deflate;
  return entry;
}

/// A package of two sounds and a manifest, one stored, two deflated.
ZipModel Package() {
  // The order is relied on below: index 1 is the stored entry of 12 bytes, and index 2, which
  // `Dat` returns, is the deflated one of 3003 bytes (3000 and "end").
  ZipModel model;
  model.entries = {File("drevbank-mod.txt", "name: calls\n", true),
                   File("sounds/goal.hdr", "header bytes"),
                   File("sounds/goal.dat", std::string(3000, 'g') + "end", true)};
  return model;
}

/// Every entry's content, read through `reader` by the name the model gave it.
void ExpectContents(ZipReader& reader, const ZipModel& model) {
  // Guards the indexing below when the reader finds fewer entries than the model has. A fatal
  // assertion leaves only this helper, so the calling test goes on after it.
  ASSERT_EQ(reader.Entries().size(), model.entries.size());
  for (std::size_t i = 0; i < model.entries.size(); ++i) {
    SCOPED_TRACE(model.entries[i].name);
    EXPECT_EQ(reader.Entries()[i].name, model.entries[i].name);
    EXPECT_EQ(reader.ReadAll(reader.Entries()[i]), model.entries[i].content);
  }
}

TEST(ZipReader, ReadsStoredDeflatedAndDescribedEntries) {
  ZipModel model = Package();
  // With 70,000 bytes the content is more than the 65,535 that one stored deflate block can hold.
  ZipModelEntry described = File("sounds/save.dat", std::string(70000, 's'), true);
  described.descriptor = true;
  ZipModelEntry bare = File("sounds/miss.dat", "miss");
  bare.descriptor = true;
  // The descriptor's signature is optional, so the reader has to accept the bare 12 bytes of
  // CRC-32 and sizes as well.
  bare.descriptorSignature = false;
  ZipModelEntry extra = File("sounds/extra.hdr", "extra field in the local header only");
  // Only the local header has this field, so the start of the data has to be worked out from the
  // local header's own lengths; the central record's would be 9 bytes short.
  extra.localExtra = Bytes{0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  ZipModelEntry folder = File("sounds/", "");
  // The upper 16 bits hold a Unix mode (folder, 0755), the low byte the MS-DOS folder attribute.
  folder.attributes = (040755u << 16) | 0x10;
  ZipModelEntry utf8 = File("sounds/\xC3\xA9t\xC3\xA9.wav", "\xC3\xA9", true);
  // The value of `kZipFlagUtf8`, bit 11, which marks the name as UTF-8.
  utf8.flags = 0x0800;
  // Index 1 is what the `IsFolder` check at the end of the test looks at.
  model.entries.insert(model.entries.begin() + 1, folder);
  for (const ZipModelEntry& entry : {described, bare, extra, utf8}) model.entries.push_back(entry);
  // With a comment of 9 bytes the end record starts 31 bytes before the end of the file rather
  // than 22, so the reader has to search backwards for it.
  model.comment = Text("a comment");
  // The reader keeps using the stream after its constructor returns, so the stream is declared
  // first and outlives it.
  platform::MemoryStream archive(model.Build());
  ZipReader reader(archive);
  ExpectContents(reader, model);
  EXPECT_NO_THROW(reader.CheckAll());
  EXPECT_TRUE(reader.Entries()[1].IsFolder());
}

// An archive without entries is valid and must not be taken for a file that is no ZIP.
TEST(ZipReader, ReadsAnEmptyArchive) {
  platform::MemoryStream archive(ZipModel().Build());
  ZipReader reader(archive);
  EXPECT_TRUE(reader.Entries().empty());
}

TEST(ZipReader, FindsEntriesAsWindowsComparesNames) {
  ZipModel model = Package();
  // Stored with the capital "Я" and asked for below with the small one, so the case folding has to
  // go beyond ASCII.
  model.entries.push_back(File("Sounds/\xD0\xAF.wav", "ya"));
  model.entries.push_back(File("old\\style.wav", "backslash"));
  // `Find` gives file entries only: asking for "folder" must yield null although this entry
  // exists.
  model.entries.push_back(File("folder/", ""));
  platform::MemoryStream archive(model.Build());
  ZipReader reader(archive);
  struct Case {
    // The whole path is compared: "goal.hdr" without its folder and "sounds/goal" without its
    // extension find nothing. A trailing dot is dropped, as Windows does, so "sounds/goal.hdr." is
    // found.
    std::string asked;
    std::string found;  // empty: none
  } cases[] = {{"drevbank-mod.txt", "drevbank-mod.txt"},
               {"DREVBANK-MOD.TXT", "drevbank-mod.txt"},
               {"sounds\\GOAL.hdr", "sounds/goal.hdr"},
               {"sounds/goal.hdr.", "sounds/goal.hdr"},
               {"sounds/\xD1\x8F.WAV", "Sounds/\xD0\xAF.wav"},
               {"old/style.wav", "old\\style.wav"},
               {"sounds/goal", ""},
               {"folder", ""},
               {"goal.hdr", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const ZipEntry* entry = reader.Find(c.asked);
    if (c.found.empty()) {
      EXPECT_EQ(entry, nullptr);
    } else {
      // Fatal, because the next line dereferences the pointer.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->name, c.found);
    }
  }
}

/// One hostile archive: how it differs from `Package()`, the limits it is read with, and the
/// refusal expected, at open or once the entries are read.
struct Hostile {
  const char* what;
  // Applied to a fresh `Package()` before it is built, so no case sees another's change.
  std::function<void(ZipModel&)> change;
  ZipProblem problem;
  // Empty when the refusal concerns the archive as a whole, such as its end record, and not one
  // entry.
  std::string entry;  // as named by the refusal
  ZipLimits limits = {};
  /// Found only once the entry's data is read; else the central directory shows it, and the
  /// reader refuses the archive before it reads any entry.
  bool inData = false;
};

// The reference holds only until the next `push_back`, which may move the entries; the cases
// therefore call this again after adding one.
ZipModelEntry& Last(ZipModel& m) { return m.entries.back(); }
ZipModelEntry& Dat(ZipModel& m) { return m.entries[2]; }

void AddFile(ZipModel& m, const std::string& name) { m.entries.push_back(File(name, "x")); }

std::vector<Hostile> HostileArchives() {
  // Must stay a compile-time constant: the lambdas below run after this function has returned,
  // when a captured local would be gone.
  const std::uint32_t mib = 1u << 20;
  // Each row gives the members of `Hostile` in order; a `{}` before `true` only keeps the default
  // limits. Where the directory alone shows the fault, `inData` stays false. Sizes of 3000 and
  // 3010 for the 3003 bytes of "sounds/goal.dat" are plausible in the directory, so they come out
  // only when the data is inflated. The counts 4 and 2 lie on either side of the three real
  // records.
  std::vector<Hostile> cases = {
      {"no end record", [](ZipModel& m) { m.commentLength = 5; }, ZipProblem::NotZip, ""},
      {"a ZIP64 locator", [](ZipModel& m) { m.zip64Locator = true; }, ZipProblem::NeedsZip64, ""},
      {"a ZIP64 entry count", [](ZipModel& m) { m.count = 0xFFFF; }, ZipProblem::NeedsZip64, ""},
      {"a ZIP64 directory offset", [](ZipModel& m) { m.directoryOffset = 0xFFFFFFFF; },
       ZipProblem::NeedsZip64, ""},
      {"a ZIP64 entry size", [](ZipModel& m) { Dat(m).size = 0xFFFFFFFF; }, ZipProblem::NeedsZip64,
       "sounds/goal.dat"},
      {"a second disk", [](ZipModel& m) { m.disk = 1; }, ZipProblem::SeveralDisks, ""},
      {"an entry on another disk", [](ZipModel& m) { Dat(m).disk = 2; }, ZipProblem::SeveralDisks,
       "sounds/goal.dat"},
      {"bytes between directory and end record",
       [](ZipModel& m) { m.afterDirectory = Bytes(8, 0); }, ZipProblem::Damaged, ""},
      {"a directory offset that misses", [](ZipModel& m) { m.directoryOffset = 10; },
       ZipProblem::Damaged, ""},
      {"a count above the records", [](ZipModel& m) { m.count = 4; }, ZipProblem::Damaged, ""},
      {"a count below the records", [](ZipModel& m) { m.count = 2; }, ZipProblem::Damaged, ""},
      {"more entries than allowed", [](ZipModel& m) { AddFile(m, "extra.wav"); },
       ZipProblem::TooManyEntries, "", ZipLimits{.entries = 3}},
      {"an entry too large", [](ZipModel& m) { Dat(m).size = 256 * mib + 1; },
       ZipProblem::EntryTooLarge, "sounds/goal.dat"},
      {"a package too large",
       [&](ZipModel& m) {
         // Only the total may be exceeded here. Each entry's 250 MiB is below the 256 MiB for one
         // entry, and 250 to 2 is a ratio of 125. After four entries the total is about 1000 MiB,
         // within the 1024 allowed; the fifth, "big4", brings it to about 1250.
         for (int i = 0; i < 5; ++i) {
           ZipModelEntry big = File("big" + std::to_string(i), "", true);
           big.packed = Bytes(2 * mib, 0);
           big.size = 250 * mib;
           m.entries.push_back(big);
         }
       },
       ZipProblem::PackageTooLarge, "big4"},
      {"a ratio over 200 to 1",
       [](ZipModel& m) {
         // The 5 bytes added to the content are the header of one stored deflate block: 3003 + 5 =
         // 3008 packed bytes, times 201 gives 604,608, just over the ratio and far below the entry
         // limit.
         Dat(m).size = 201 * static_cast<std::uint32_t>(Dat(m).content.size() + 5);
       },
       ZipProblem::RatioTooHigh, "sounds/goal.dat"},
      {"a stored entry whose sizes differ", [](ZipModel& m) { m.entries[1].size = 5; },
       ZipProblem::SizeMismatch, "sounds/goal.hdr"},
      {"deflate data longer than its size",
       [](ZipModel& m) { Dat(m).size = 3000; },
       ZipProblem::SizeMismatch,
       "sounds/goal.dat",
       {},
       true},
      {"deflate data shorter than its size",
       [](ZipModel& m) { Dat(m).size = 3010; },
       ZipProblem::SizeMismatch,
       "sounds/goal.dat",
       {},
       true},
      {"stored data shorter than its size",
       [](ZipModel& m) {
         // Both sizes change together, since a stored entry whose two sizes differ is refused as
         // `SizeMismatch`. The content has 12 bytes, so 100 would reach past the next entry's
         // local header, which the directory's offsets already show.
         m.entries[1].size = 100;
         m.entries[1].packedSize = 100;
       },
       ZipProblem::Overlap, "sounds/goal.hdr"},
      {"a wrong CRC-32",
       [](ZipModel& m) { Dat(m).crc = 0x12345678; },
       ZipProblem::CrcMismatch,
       "sounds/goal.dat",
       {},
       true},
      {"a stored entry's wrong CRC-32",
       [](ZipModel& m) { m.entries[1].crc = 1; },
       ZipProblem::CrcMismatch,
       "sounds/goal.hdr",
       {},
       true},
      {"a deflate stream cut short",
       [](ZipModel& m) {
         // The stream ends before its content is complete, which counts as corrupt data and not as
         // a wrong size.
         Bytes packed = fixture::DeflateStoredBlocks(Dat(m).content);
         packed.resize(packed.size() - 10);
         Dat(m).packed = packed;
       },
       ZipProblem::CorruptData,
       "sounds/goal.dat",
       {},
       true},
      {"bytes after the deflate stream",
       [](ZipModel& m) {
         // The stream itself is whole and gives the right content; the one byte that inflating
         // leaves unused is what must be noticed.
         Bytes packed = fixture::DeflateStoredBlocks(Dat(m).content);
         packed.push_back(0);
         Dat(m).packed = packed;
       },
       ZipProblem::SizeMismatch,
       "sounds/goal.dat",
       {},
       true},
      {"deflate data that is no deflate stream",
       [](ZipModel& m) {
         // The low three bits of the first byte announce a final block of type 3, which deflate
         // reserves, so inflating fails at once.
         Dat(m).packed = Bytes{0x07, 0x00, 0x00, 0x00};
         // Without this the size would stay 3003 for 4 packed bytes, about 750 to 1, and the ratio
         // would be refused at opening before any data was read.
         Dat(m).size = 4;
       },
       ZipProblem::CorruptData,
       "sounds/goal.dat",
       {},
       true},
      {"an encrypted entry", [](ZipModel& m) { Dat(m).flags = 0x0001; }, ZipProblem::Encrypted,
       "sounds/goal.dat"},
      {"a strongly encrypted entry", [](ZipModel& m) { Dat(m).flags = 0x0041; },
       ZipProblem::Encrypted, "sounds/goal.dat"},
      {"an AES entry", [](ZipModel& m) { Dat(m).method = 99; }, ZipProblem::Encrypted,
       "sounds/goal.dat"},
      {"LZMA", [](ZipModel& m) { Dat(m).method = 14; }, ZipProblem::UnknownMethod,
       "sounds/goal.dat"},
      {"Deflate64", [](ZipModel& m) { Dat(m).method = 9; }, ZipProblem::UnknownMethod,
       "sounds/goal.dat"},
      {"a Unix symbolic link",
       [](ZipModel& m) {
         m.entries.push_back(File("sounds/link.wav", "/etc/passwd"));
         // In the upper 16 bits 0120000 is the Unix file type of a symbolic link; the entry's
         // content is the link's target.
         Last(m).attributes = 0120777u << 16;
       },
       ZipProblem::Link, "sounds/link.wav"},
      {"a Windows reparse point",
       [](ZipModel& m) {
         m.entries.push_back(File("sounds/junction", ""));
         // The high byte names the system the attributes come from, here Windows, so the low
         // attribute bits are what count: 0x400 for a reparse point and 0x10 for a folder.
         Last(m).madeBy = 0x0A14;
         Last(m).attributes = 0x410;
       },
       ZipProblem::Link, "sounds/junction"},
      {"a FIFO",
       [](ZipModel& m) {
         m.entries.push_back(File("sounds/pipe", ""));
         Last(m).attributes = 010644u << 16;
       },
       ZipProblem::SpecialFile, "sounds/pipe"},
      {"a folder that holds data", [](ZipModel& m) { m.entries.push_back(File("sounds/", "x")); },
       ZipProblem::SpecialFile, "sounds/"},
      {"the local header's other name",
       [](ZipModel& m) { Dat(m).localName = "sounds/goal.dau"; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"the local header's longer name",
       [](ZipModel& m) { Dat(m).localName = "sounds/goal.data"; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"the local header's other method",
       [](ZipModel& m) { Dat(m).localMethod = 0; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"the local header's other CRC-32",
       [](ZipModel& m) { Dat(m).localCrc = 7; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"the local header's other size",
       [](ZipModel& m) { Dat(m).localSize = 7; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"the local header's other flags",
       [](ZipModel& m) { Dat(m).localFlags = 0x0008; },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"a data descriptor's other CRC-32",
       [](ZipModel& m) {
         // The descriptor stands behind the data, so its disagreement shows only when the entry is
         // read.
         Dat(m).descriptor = true;
         Dat(m).descriptorCrc = 9;
       },
       ZipProblem::LocalHeaderDisagrees,
       "sounds/goal.dat",
       {},
       true},
      {"no local header where the directory points",
       [](ZipModel& m) {
         m.entries = {File("a.wav", "abc")};
         // Leaves room for the shifted entry. From offset 1, a header of 30 bytes, a name of 5 and
         // data of 3 end at 39, while the real entry ends at 38; without the padding this would be
         // an overlap with the directory, found at opening, and not a missing signature.
         m.beforeDirectory = Bytes(40, 0);
         Last(m).localOffset = 1;
       },
       ZipProblem::Damaged,
       "a.wav",
       {},
       true},
      {"two records of one local header", [](ZipModel& m) { Dat(m).localOffset = 0; },
       ZipProblem::Overlap, "drevbank-mod.txt"},
      {"a local header inside the directory",
       [](ZipModel& m) {
         // The end record takes the last 22 bytes, so 30 before the end is 8 bytes inside the last
         // directory record. Moving the offset does not change the archive's size, so a fresh
         // `Package()` gives the right figure.
         Dat(m).localOffset = static_cast<std::uint32_t>(Package().Build().size() - 30);
       },
       ZipProblem::Overlap, "sounds/goal.dat"},
      {"a local extra field that runs into the next entry",
       [](ZipModel& m) {
         m.entries[1].localExtra = Bytes(8, 0);
         m.entries[2].localOffset = 0;  // placed where the first one's header is
       },
       ZipProblem::Overlap, "drevbank-mod.txt"},
      {"a duplicate name in another case",
       [](ZipModel& m) { m.entries.push_back(File("Sounds/GOAL.hdr", "again")); },
       ZipProblem::DuplicateName, "Sounds/GOAL.hdr"},
      {"a duplicate name by backslash and trailing dot",
       [](ZipModel& m) { m.entries.push_back(File("sounds\\goal.dat.", "again")); },
       ZipProblem::DuplicateName, "sounds\\goal.dat."},
      {"a duplicate folder name",
       [](ZipModel& m) { m.entries.push_back(File("SOUNDS/goal.dat/", "")); },
       ZipProblem::DuplicateName, "SOUNDS/goal.dat/"},
      {"a duplicate Cyrillic name",
       [](ZipModel& m) {
         // The small "я" comes first and is accepted; the refusal names the later entry, the
         // capital one.
         AddFile(m, "\xD1\x8F.wav");
         AddFile(m, "\xD0\xAF.wav");
       },
       ZipProblem::DuplicateName, "\xD0\xAF.wav"},
  };
  // Names that no package may hold.
  struct BadName {
    // Parts are judged as Windows sees them, without trailing dots and spaces: ".. ." and "..."
    // count as climbing, "." and " " as empty. The name with a NUL passes its length of 9, as a
    // plain literal would end at "goal". The names refused as no UTF-8 include an overlong form of
    // "." (C0 AE) and a lone surrogate (ED A0 80).
    std::string name;
    ZipProblem problem;
  } names[] = {{"../evil.wav", ZipProblem::ParentFolder},
               {"sounds/../../evil.wav", ZipProblem::ParentFolder},
               {"sounds\\..\\..\\evil.wav", ZipProblem::ParentFolder},
               {"sounds/..", ZipProblem::ParentFolder},
               {"sounds/.. ./x", ZipProblem::ParentFolder},
               {"sounds/.../x", ZipProblem::ParentFolder},
               {"/etc/passwd", ZipProblem::AbsolutePath},
               {"\\windows\\evil.dll", ZipProblem::AbsolutePath},
               {"\\\\server\\share\\x", ZipProblem::AbsolutePath},
               {"C:\\evil.wav", ZipProblem::DriveOrStream},
               {"C:evil.wav", ZipProblem::DriveOrStream},
               {"goal.wav:hidden", ZipProblem::DriveOrStream},
               {std::string("goal\0.wav", 9), ZipProblem::ControlCharacter},
               {"goal\n.wav", ZipProblem::ControlCharacter},
               {"goal\x7F.wav", ZipProblem::ControlCharacter},
               {"goal\xC2\x85.wav", ZipProblem::ControlCharacter},
               {"goal\xFF.wav", ZipProblem::NotUtf8Name},
               {"goal\xC0\xAE.wav", ZipProblem::NotUtf8Name},
               {"goal\xED\xA0\x80.wav", ZipProblem::NotUtf8Name},
               {"", ZipProblem::EmptyPart},
               {"sounds//goal.wav", ZipProblem::EmptyPart},
               {"./goal.wav", ZipProblem::EmptyPart},
               {"sounds/ /goal.wav", ZipProblem::EmptyPart},
               {std::string(513, 'n'), ZipProblem::NameTooLong}};
  for (const BadName& bad : names) {
    // The name is captured by value, because `names` is gone when the returned lambdas run.
    cases.push_back({"a bad name", [name = bad.name](ZipModel& m) { AddFile(m, name); },
                     bad.problem, bad.name});
  }
  return cases;
}

TEST(ZipReader, RefusesEveryHostileArchiveNamingTheEntry) {
  for (const Hostile& c : HostileArchives()) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.entry);
    ZipModel model = Package();
    c.change(model);
    platform::MemoryStream archive(model.Build());
    // Declared outside the `try` so that the handler can tell a refusal by the constructor from
    // one by `CheckAll`.
    bool opened = false;
    try {
      ZipReader reader(archive, c.limits);
      opened = true;
      reader.CheckAll();
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "read without a refusal";
    } catch (const ZipRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
      EXPECT_EQ(refusal.Entry(), c.entry);
      // Tells a refused package from a stream that could not be read.
      EXPECT_EQ(refusal.Kind(), platform::ErrorKind::Refused);
      EXPECT_EQ(opened, c.inData) << refusal.what();
    }
  }
}

TEST(ZipReader, HandsOnNoMoreThanTheSizeItsHeadersGive) {
  // 70,000 bytes inflated from an entry that says it holds 1,000: the sink sees at most those.
  ZipModel model;
  model.entries = {File("big.dat", std::string(70000, 'b'), true)};
  model.entries[0].size = 1000;
  platform::MemoryStream archive(model.Build());
  ZipReader reader(archive);
  std::size_t handed = 0;
  try {
    reader.Read(reader.Entries()[0],
                [&](std::span<const unsigned char> block) { handed += block.size(); });
    ADD_FAILURE() << "read without a refusal";
  } catch (const ZipRefusal& refusal) {
    EXPECT_EQ(refusal.Problem(), ZipProblem::SizeMismatch);
  }
  // A bound and not an exact figure: the sink may have had some blocks before the excess was
  // noticed, but nothing beyond the 1,000 bytes.
  EXPECT_LE(handed, 1000u);
}

TEST(ZipReader, RefusesFilesThatAreNoArchive) {
  // The inputs are an empty file, one a byte shorter than an end record, and a text with the
  // record's signature, whose letters "e," at offset 20 read as a comment length of 11,365 where
  // 11 bytes remain. The last is larger than 65,557 bytes, the farthest from the end that an end
  // record can start.
  for (const Bytes& bytes : {Bytes{}, Bytes(21, 0), Text("PK\x05\x06 but nothing else, not at all"),
                             fixture::Pattern(100000, 7)}) {
    platform::MemoryStream archive(bytes);
    try {
      ZipReader reader(archive);
      ADD_FAILURE() << "read " << bytes.size() << " bytes without a refusal";
    } catch (const ZipRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), ZipProblem::NotZip);
    }
  }
}

TEST(ZipReader, TheRefusalShowsAHostileNameAsText) {
  ZipModel model = Package();
  AddFile(model, "evil\x1B[2J.wav");
  platform::MemoryStream archive(model.Build());
  try {
    ZipReader reader(archive);
    FAIL() << "read without a refusal";
  } catch (const ZipRefusal& refusal) {
    // The message shows the escape character as "?", so that a terminal does not act on the
    // sequence; `Entry()` still gives the name as stored, as the hostile cases above expect.
    EXPECT_STREQ(refusal.what(), "evil?[2J.wav: the name holds a NUL or control character");
  }
}

TEST(ZipReader, AllowsTheLimitsThemselves) {
  ZipModel model = Package();
  ZipModelEntry bomb = File("zeros.dat", "", true);
  // Only opening is tested here. These bytes are never inflated, so they need not match the size.
  bomb.packed = Bytes(1000, 0);
  bomb.size = 200000;  // 200 to 1: allowed, though the data itself lies
  model.entries.push_back(bomb);
  platform::MemoryStream archive(model.Build());
  // Each figure at its limit: the four entries' sizes in total, the largest entry, 200 to 1,
  // four entries.
  ZipReader reader(
      archive, ZipLimits{.totalSize = 12 + 12 + 3003 + 200000, .entrySize = 200000, .entries = 4});
  EXPECT_EQ(reader.Entries().size(), 4u);
}

/// The writer's entries of every kind a package holds: empty, text that deflates, data that
/// does not, and data that would deflate beyond the ratio a reader allows.
struct Written {
  std::string name;
  Bytes content;
  // The method the writer is expected to choose for this content.
  std::uint16_t method;
};

std::vector<Written> WrittenEntries() {
  std::string words;
  // The remainders run through all 1000 values before they repeat (0, 919, 838, …), which gives
  // text that deflates well but stays far from 200 to 1.
  for (int i = 0; words.size() < 100000; ++i)
    words += "line " + std::to_string(i * 7919 % 1000) + " ";
  // Stored is expected where deflate saves nothing, as for the 12 bytes of the manifest and the
  // empty file, and also for the silence: 1 MiB of zeros would shrink by roughly 1000 to 1, which
  // the reader would refuse.
  return {{"drevbank-mod.txt", Text("name: calls\n"), kZipStored},
          {"empty.wav", {}, kZipStored},
          {"sounds/words.txt", Text(words), kZipDeflate},
          {"sounds/noise.dat", fixture::Pattern(300000, 3), kZipStored},
          {"sounds/silence.wav", Bytes(1 << 20, 0), kZipStored},
          {"sounds/\xC3\xA9t\xC3\xA9.wav", Text(words.substr(0, 5000)), kZipDeflate}};
}

TEST(ZipWriter, WritesWhatTheReaderReadsBackExactly) {
  const std::vector<Written> written = WrittenEntries();
  platform::MemoryStream out;
  ZipWriter writer(out);
  for (const Written& w : written) writer.Add(w.name, w.content, ZipTime{2026, 5, 17, 14, 30, 58});
  // Needed before reading back, since the reader starts from the end record and the directory
  // written here.
  writer.Finish();
  // Opened on the same stream without rewinding, so the reader has to find its own position.
  ZipReader reader(out);
  ASSERT_EQ(reader.Entries().size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& w = written[i];
    const ZipEntry& entry = reader.Entries()[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(entry.name, w.name);
    EXPECT_EQ(entry.method, w.method);
    EXPECT_EQ(entry.crc, fixture::Crc32(w.content));
    // Only the last name has non-ASCII bytes and gets the UTF-8 flag. Zero for the others also
    // means that the writer uses no data descriptor.
    EXPECT_EQ(entry.flags,
              w.name.back() == 'v' && w.name.find('\xC3') != std::string::npos ? kZipFlagUtf8 : 0);
    // Seconds are kept in steps of two, so 58 becomes 29; hours start at bit 11 and minutes at bit
    // 5.
    EXPECT_EQ(entry.time, (14 << 11) | (30 << 5) | 29);
    // Years count from 1980, so 2026 becomes 46.
    EXPECT_EQ(entry.date, (46 << 9) | (5 << 5) | 17);
    EXPECT_EQ(reader.ReadAll(entry), w.content);
  }
  EXPECT_NO_THROW(reader.CheckAll());
}

TEST(ZipWriter, RefusesWhatAReaderWouldRefuse) {
  struct Case {
    const char* what;
    // All but the last must be accepted, and the refusal must name the last. With a total limit of
    // 20, for example, 10 + 10 just fits and one more byte does not. The folder's name is refused
    // because `Add` takes files only.
    std::vector<std::pair<std::string, std::size_t>> entries;  // name, size
    ZipProblem problem;
    ZipLimits limits = {};
  } cases[] = {
      {"a climbing name", {{"../x.wav", 1}}, ZipProblem::ParentFolder},
      {"a drive", {{"C:\\x.wav", 1}}, ZipProblem::DriveOrStream},
      {"a control character", {{"x\t.wav", 1}}, ZipProblem::ControlCharacter},
      {"a folder's name", {{"sounds/", 0}}, ZipProblem::EmptyPart},
      {"a duplicate", {{"a.wav", 1}, {"A.WAV", 1}}, ZipProblem::DuplicateName},
      {"an entry too large",
       {{"a.wav", 11}},
       ZipProblem::EntryTooLarge,
       ZipLimits{.entrySize = 10}},
      {"a package too large",
       {{"a.wav", 10}, {"b.wav", 10}, {"c.wav", 1}},
       ZipProblem::PackageTooLarge,
       ZipLimits{.totalSize = 20}},
      {"too many entries",
       {{"a.wav", 1}, {"b.wav", 1}},
       ZipProblem::TooManyEntries,
       ZipLimits{.entries = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryStream out;
    ZipWriter writer(out, c.limits);
    try {
      // `Finish` is not called: the refusal has to come from `Add` itself.
      for (const auto& [name, size] : c.entries) writer.Add(name, Bytes(size, 'x'));
      ADD_FAILURE() << "written without a refusal";
    } catch (const ZipRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
      EXPECT_EQ(refusal.Entry(), c.entries.back().first);
    }
  }
}

TEST(WindowsNameKey, FoldsAsWindowsComparesNames) {
  struct Case {
    // Letters fold one to one, so "ß" does not become "SS", while both small sigmas match "Σ". "÷"
    // and "×" are 0x20 apart, just as "é" and "É" are, so folding by a fixed distance would
    // wrongly join them. The literal with "ß" is split because the "e" after it would otherwise be
    // read as part of the hex escape.
    std::string a, b;
    bool same;
  } cases[] = {{"goal.wav", "GOAL.WAV", true},
               {"sounds/goal.wav", "sounds\\goal.wav", true},
               {"goal.wav", "goal.wav. .", true},
               {"folder/", "FOLDER", true},
               {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // été, ÉTÉ
               {"\xC3\xBF", "\xC5\xB8", true},                    // ÿ, Ÿ
               {"\xC4\x8D", "\xC4\x8C", true},                    // č, Č
               {"\xC5\x82", "\xC5\x81", true},                    // ł, Ł
               {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3", true},    // ας, ΑΣ
               {"\xD1\x91\xD0\xB6", "\xD0\x81\xD0\x96", true},    // ёж, ЁЖ
               {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},            // full-width a, A
               {"stra\xC3\x9F"
                "e",
                "STRASSE", false},  // no ß → SS
               {"a.wav", "a.wab", false},
               {"a b.wav", "ab.wav", false},
               {"sounds/goal.wav", "sounds goal.wav", false},
               {"\xC3\xB7", "\xC3\x97", false}};  // ÷ is not ×'s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    // Only equality of the keys is checked, not their form, so the key's spelling may change
    // without touching this test.
    EXPECT_EQ(WindowsNameKey(c.a) == WindowsNameKey(c.b), c.same);
  }
}

}  // namespace
}  // namespace bank
