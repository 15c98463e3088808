/*
 * Turns the state of a game folder's indexes, archive directory and audio banks into a list of
 * findings, reading files and writing none. CheckFolder picks the banks, reads each index it can
 * reach whole into memory and hands the bytes to CheckIndex with the size of the matching audio
 * bank. CheckIndex works on those bytes alone and goes from the head to the entry table to the
 * sound headers, stopping early when a later step would read past the end. Damage becomes a
 * finding rather than an exception where the checks foresee it; other read failures reach the
 * caller. CheckLeftFiles is separate and looks only for leftover working files.
 */
#include "bank/bank_check.h"

#include <algorithm>

#include "bank/history_store.h"
#include "bank/index_format.h"
#include "bank/pair_commit.h"
#include "bank/viv_archive.h"
#include "platform/byte_order.h"
#include "platform/failure.h"

namespace bank {

namespace {

Finding Error(std::string kind, std::string file, std::string detail) {
  return {Severity::Error, std::move(kind), std::move(file), std::move(detail)};
}
Finding Warning(std::string kind, std::string file, std::string detail) {
  return {Severity::Warning, std::move(kind), std::move(file), std::move(detail)};
}

// The slot counts from 0, so the first entry of the table is "entry 0".
std::string EntryName(std::size_t i, const IndexEntry& entry) {
  return "entry " + std::to_string(i) + " (category " + std::to_string(CategoryOf(entry.Code)) +
         ", sound " + std::to_string(entry.Id) + ")";
}

// The range must already be known to lie inside the stream, because the buffer is sized from
// `count` before anything is read. Both callers see to this: one passes the file's own size, the
// other has compared the member with the archive's size.
std::vector<unsigned char> ReadAll(platform::FileStream& stream, std::uint64_t at,
                                   std::uint64_t count) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
  stream.Seek(static_cast<std::int64_t>(at), platform::SeekOrigin::Begin);
  stream.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

// A missing bank gives nothing, which differs from an empty one: size 0 still lets CheckIndex
// compare each entry's data offset with it.
std::optional<std::uint64_t> BankSize(platform::FileSystem& files, const std::string& path) {
  if (!files.FileExists(path)) return std::nullopt;
  return files.Open(path, platform::Access::Read)->Size();
}

}  // namespace

std::vector<Finding> CheckIndex(const std::vector<unsigned char>& index, const Edition& edition,
                                const std::string& file, std::optional<std::uint64_t> bankSize,
                                const std::string& bankShown) {
  std::vector<Finding> found;
  const std::uint64_t size = index.size();
  // Everything below reads fields at fixed places in the head, so a shorter index ends the check
  // here with this one finding.
  if (size < kIndexHeadSize) {
    found.push_back(Error(
        "index-too-short", file,
        "the index is " + std::to_string(size) + " bytes long, shorter than its 88-byte head"));
    return found;
  }
  IndexHead head;
  std::copy(index.begin(), index.begin() + kIndexHeadSize, head.bytes.begin());
  const std::uint32_t sum = head.CountSum();
  // The table is decoded from the sum of the category counts, not from the head's total, so this
  // sum has to fit the file before DecodeEntries runs. Otherwise decoding would read past the end
  // of `index`.
  if (SlotOffset(sum) > size) {
    found.push_back(Error("counts-past-table", file,
                          "the category counts announce " + std::to_string(sum) +
                              " entries, more than the " + std::to_string(size) +
                              "-byte index holds"));
    return found;
  }
  // A wrong total is only a warning, since nothing below depends on it.
  const std::uint32_t total = platform::GetLE32(index.data() + kEntryTotalOffset);
  if (total != sum) {
    found.push_back(Warning("total-mismatch", file,
                            "the head's total is " + std::to_string(total) +
                                ", the category counts add up to " + std::to_string(sum)));
  }
  const std::vector<IndexEntry> entries = DecodeEntries(index.data() + kIndexHeadSize, sum);

  // Tallies the entries by their own codes, to compare with what the head claims for each
  // category.
  std::uint32_t perCategory[256] = {};
  for (const IndexEntry& entry : entries) ++perCategory[CategoryOf(entry.Code)];
  for (int k = 0; k < 256; ++k) {
    // Categories outside the counted range have no field in the head. Their count is taken as 0,
    // so a single entry there is enough for a finding, worded "has no count".
    const bool counted = k >= kCategoryCountFirst && k <= kCategoryCountLast;
    const std::uint32_t count = counted ? head.CategoryCount(k) : 0;
    if (count == perCategory[k]) continue;
    found.push_back(Warning("count-mismatch", file,
                            "category " + std::to_string(k) +
                                (counted ? " counts " + std::to_string(count) : " has no count") +
                                " but the table holds " + std::to_string(perCategory[k]) +
                                " of its entries"));
  }

  // Only neighbours are compared, and the disorder is gathered into one finding. With numbers 5,
  // 9, 3, 4 under one code, 3 is out of order after 9 but 4 is not after 3, so the count is 1 and
  // the first is entry 2.
  std::size_t disorder = 0, firstDisorder = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const IndexEntry& a = entries[i - 1];
    const IndexEntry& b = entries[i];
    // An equal neighbour is reported as a duplicate and does not count as disorder.
    if (a.Code == b.Code && a.Id == b.Id) {
      found.push_back(
          Warning("duplicate-number", file,
                  EntryName(i, b) + " has the number of entry " + std::to_string(i - 1)));
    } else if (a.Code > b.Code || (a.Code == b.Code && a.Id > b.Id)) {
      if (disorder++ == 0) firstDisorder = i;
    }
  }
  if (disorder > 0) {
    found.push_back(Warning("out-of-order", file,
                            EntryName(firstDisorder, entries[firstDisorder]) +
                                " stands after a larger category or number (" +
                                std::to_string(disorder) + " such entries)"));
  }

  // A half-open byte range: `end` is the first byte after the header, so a header that starts
  // where another ends does not overlap it.
  struct Range {
    std::uint64_t start, end;
    std::size_t entry;
  };
  std::vector<Range> headers;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& entry = entries[i];
    // The sum is taken in 64 bits, because an offset near 4 GiB would wrap round in 32 bits and
    // seem to lie inside. Only the interpreted part has to fit; a header that fails is left out of
    // the overlap check as well.
    if (std::uint64_t{entry.HeaderOffset} + SoundHeader::kInterpretedSize > size ||
        entry.HeaderSize < SoundHeader::kInterpretedSize) {
      found.push_back(Error("header-outside-index", file,
                            EntryName(i, entry) + ": its sound header (" +
                                std::to_string(entry.HeaderSize) + " bytes at " +
                                std::to_string(entry.HeaderOffset) + ") is not inside the index"));
    } else {
      // Read only after the check above, since the offset comes from the file and could point past
      // the end of `index`.
      const std::uint16_t headerId =
          platform::GetLE16(index.data() + entry.HeaderOffset + SoundHeader::kHeaderIdOffset);
      if (edition.headerCarriesNumber && headerId != entry.Id) {
        found.push_back(Warning("header-id-mismatch", file,
                                EntryName(i, entry) + ": its sound header carries the number " +
                                    std::to_string(headerId)));
      }
      // The size an entry gives may run past the index even when the interpreted part fits, so the
      // end is cut to the index size: a header at 900 of 200 bytes in a 1000-byte index ends at
      // 1000.
      headers.push_back(
          {entry.HeaderOffset,
           std::min<std::uint64_t>(std::uint64_t{entry.HeaderOffset} + entry.HeaderSize, size), i});
    }
    if (bankSize) {
      if (std::optional<Finding> outside = DataOutsideBank(i, entry, file, *bankSize, bankShown)) {
        found.push_back(std::move(*outside));
      }
    }
  }
  // One finding stands for the whole index when the bank is missing, instead of one per entry.
  if (!bankSize) {
    found.push_back(
        Error("data-outside-bank", file, "the audio bank " + bankShown + " is missing"));
  } else if (*bankSize > kAudioBankNearlyFull) {
    found.push_back(Warning("bank-nearly-full", bankShown,
                            "the audio bank holds " + std::to_string(*bankSize) +
                                " bytes, more than 3.5 GiB of the 4 GiB its sounds' data may "
                                "reach"));
  }

  // Equal starts are ordered by slot, because std::sort keeps no order among equals and the
  // findings should name entries the same way each time.
  std::sort(headers.begin(), headers.end(), [](const Range& a, const Range& b) {
    return a.start < b.start || (a.start == b.start && a.entry < b.entry);
  });
  // Comparing with the furthest reach, not just the previous header, finds overlaps across a short
  // one. With 100-200, 120-130 and 150-180, the third clears the second but still shares bytes
  // with the first, and both are reported against the first.
  std::optional<Range> reach;  // the header that reaches furthest so far
  for (const Range& header : headers) {
    if (reach && header.start < reach->end) {
      found.push_back(Warning("headers-overlap", file,
                              "the sound headers of entries " + std::to_string(reach->entry) +
                                  " and " + std::to_string(header.entry) + " share bytes"));
    }
    if (!reach || header.end > reach->end) reach = header;
  }
  return found;
}

std::string FindingText(const Finding& finding) {
  return std::string(finding.severity == Severity::Error ? "error " : "warning ") + finding.kind +
         " " + finding.file + ": " + finding.detail;
}

std::optional<Finding> DataOutsideBank(std::size_t slot, const IndexEntry& entry,
                                       const std::string& file, std::uint64_t bankSize,
                                       const std::string& bankShown) {
  // Data that begins exactly at the end is accepted: in a 1000-byte bank, offset 1000 passes and
  // 1001 is reported.
  if (entry.DataOffset <= bankSize) return std::nullopt;
  return Error("data-outside-bank", file,
               EntryName(slot, entry) + ": its data begins at " + std::to_string(entry.DataOffset) +
                   ", beyond the end of " + bankShown + " (" + std::to_string(bankSize) +
                   " bytes)");
}

std::vector<BankRef> BanksToCheck(const Edition& edition, const std::optional<BankRef>& only) {
  // A bank asked for is returned as given, without being looked up among the edition's banks.
  if (only) return {*only};
  return edition.Banks();
}

std::vector<Finding> CheckLeftFiles(platform::FileSystem& files) {
  std::vector<LeftWorkingFile> left = LeftChangeFiles(files);
  for (LeftWorkingFile& history :
       LeftWorkingFiles(files, kHistoryFolder, {kWorkingCopyPrefix, kPairWorkingPrefix})) {
    left.push_back(std::move(history));
  }
  std::vector<Finding> found;
  for (const LeftWorkingFile& file : left) {
    found.push_back(Warning("working-file-left", files.DisplayForm(file.path),
                            std::to_string(file.size) +
                                " bytes that an interrupted run left; the next run that "
                                "changes this folder removes it"));
  }
  return found;
}

std::vector<Finding> CheckFolder(platform::FileSystem& files, const Edition& edition,
                                 const std::optional<BankRef>& only) {
  std::vector<Finding> found;
  const std::vector<BankRef> banks = BanksToCheck(edition, only);
  auto add = [&](std::vector<Finding> more) {
    found.insert(found.end(), more.begin(), more.end());
  };

  // Here the indexes are members of one archive, so a missing or unreadable archive ends the check
  // with a single error rather than one for each bank.
  if (edition.archive) {
    const std::string path(kVivArchivePath);
    const std::string shown = files.DisplayForm(path);
    if (!files.FileExists(path)) {
      found.push_back(Error("index-missing", shown, "the archive is missing"));
      return found;
    }
    std::unique_ptr<platform::FileStream> archive = files.Open(path, platform::Access::Read);
    const std::uint64_t archiveSize = archive->Size();
    VivDirectory directory;
    // Only the directory walk is guarded. A failure while opening the archive or reading a member
    // later passes to the caller.
    try {
      directory = ReadVivDirectory(*archive, shown);
    } catch (const platform::Failure& damaged) {
      found.push_back(Error("archive-damaged", shown, damaged.what()));
      return found;
    }
    if (directory.header.ArchiveSize() != archiveSize) {
      found.push_back(Warning("archive-size-mismatch", shown,
                              "the head gives its size as " +
                                  std::to_string(directory.header.ArchiveSize()) +
                                  " bytes, the file has " + std::to_string(archiveSize)));
    }
    // Covers all members, including those that are not indexes of the banks being checked.
    for (const VivEntry& member : directory.entries) {
      if (std::uint64_t{member.MemberOffset} + member.MemberSize > archiveSize) {
        found.push_back(
            Error("archive-damaged", shown,
                  "its member " + member.MemberName + " runs past the end of the archive"));
      }
    }
    for (const BankRef& bank : banks) {
      const BankFiles located = LocateBank(edition, bank.kind, bank.language);
      const std::string where = IndexShown(files, edition, located);
      auto member =
          std::find_if(directory.entries.begin(), directory.entries.end(),
                       [&](const VivEntry& e) { return e.MemberName == located.IndexName; });
      // A play-by-play index in a language other than 'e' may be absent when the whole edition is
      // checked, but not when that bank was asked for by name.
      const bool optional = !only && bank.kind == BankKind::PlayByPlay && bank.language != 'e';
      if (member == directory.entries.end()) {
        if (!optional)
          found.push_back(Error("index-missing", where, "the archive has no such member"));
        continue;
      }
      // Already reported as archive-damaged in the loop above; reading it would run past the end
      // of the archive.
      if (std::uint64_t{member->MemberOffset} + member->MemberSize > archiveSize) continue;
      add(CheckIndex(ReadAll(*archive, member->MemberOffset, member->MemberSize), edition, where,
                     BankSize(files, located.BankPath), files.DisplayForm(located.BankPath)));
    }
    return found;
  }

  for (const BankRef& bank : banks) {
    const BankFiles located = LocateBank(edition, bank.kind, bank.language);
    const std::string shown = files.DisplayForm(located.ContainerPath);
    // Each index is a file of its own here, so a missing one does not stop the check of the other
    // banks.
    if (!files.FileExists(located.ContainerPath)) {
      found.push_back(Error("index-missing", shown, "the index file is missing"));
      continue;
    }
    std::unique_ptr<platform::FileStream> index =
        files.Open(located.ContainerPath, platform::Access::Read);
    add(CheckIndex(ReadAll(*index, 0, index->Size()), edition, shown,
                   BankSize(files, located.BankPath), files.DisplayForm(located.BankPath)));
  }
  return found;
}

}  // namespace bank
