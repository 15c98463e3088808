// drevbank verify: every index of the folder checked, and the stream of every variation of
// each recognised sound walked, one line per finding.
#include "drevbank/verify.h"

#include <algorithm>

#include "bank/bank_check.h"
#include "bank/category_codes.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_view.h"
#include "platform/read_ahead_stream.h"
#include "sound/stream.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// Warnings for the streams of the sounds of one bank whose headers are recognised; nothing
/// for a bank that cannot be read (the index checks report why).
void CheckStreams(FileSystem& files, const Edition& edition, const BankRef& ref,
                  std::vector<Finding>& findings, Progress& progress) {
  // Optional, because the bank is filled inside the try block but used after it.
  std::optional<ReadBank> bank;
  try {
    bank.emplace(Read(files, edition, ref.kind, ref.language));
  } catch (const std::exception&) {
    return;
  }
  // Every stream's block heads are read in the order of the data, through one window.
  bank->audio = std::make_unique<ReadAheadStream>(std::move(bank->audio));
  // This refers into the bank, so it is valid only while the bank lives.
  const std::string& shownIndex = bank->shownIndex;
  const std::string shownBank = files.DisplayForm(bank->located.BankPath);
  std::vector<SoundListing> sounds = ListSounds(bank->image, bank->audio->Size());
  // Ascending offsets let the read-ahead window move forward through the data. The stable sort
  // keeps sounds with equal offsets in listing order, so the findings come out in a repeatable
  // order, which is that of the data and not of the sound numbers.
  std::stable_sort(sounds.begin(), sounds.end(), [](const SoundListing& a, const SoundListing& b) {
    return a.dataOffset < b.dataOffset;
  });
  ProgressScope checking(progress, "checking sounds of " + shownIndex, sounds.size());
  for (const SoundListing& s : sounds) {
    // The address difference is the sound's position in the sorted vector. It works only because
    // the loop takes the elements by reference; a copy would have an unrelated address.
    checking.Step(static_cast<std::size_t>(&s - sounds.data()));
    // Skipped after its step is counted, so the progress still moves past this sound.
    if (!s.headerInside) continue;
    const SoundView view = ViewSound(*bank, s, shownIndex);
    for (const VariationView& v : view.variations) {
      const std::string which = "sound " + std::to_string(s.number) + " (" + CategoryText(s.code) +
                                "), variation " + std::to_string(v.index);
      // The tests form one chain, so a variation yields at most one finding. A stream that starts
      // outside the data is reported as such, and its summary is not consulted.
      if (v.outside) {
        findings.push_back({Severity::Warning, "stream-outside-data", shownBank,
                            which + " starts " + std::to_string(v.offset) +
                                " bytes into data that is " + std::to_string(s.dataSize) +
                                " bytes long"});
      } else if (v.summary.damage) {
        findings.push_back(
            {Severity::Warning, "stream-damaged", shownBank, which + ": " + *v.summary.damage});
      } else if (v.summary.format.codec == sound::Codec::MicroTalk) {
        // A MicroTalk frame that reads past its block shows only when decoded.
        if (std::optional<std::string> damage =
                sound::DecodingDamage(*bank->audio, v.begin, v.limit)) {
          findings.push_back(
              {Severity::Warning, "stream-damaged", shownBank, which + ": " + *damage});
        }
      }
    }
  }
}

}  // namespace

Verification VerifyFolder(const VerifyRequest& request, Platform& platform, Progress& progress) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  const std::optional<BankRef>& only = request.only;
  Verification verification;
  verification.edition = edition.version;
  std::vector<Finding>& findings = verification.findings;
  findings = CheckFolder(files, edition, only);
  for (Finding& f : findings) f.detail = FindingAdvice(f);
  for (const BankRef& bank : BanksToCheck(edition, only)) {
    CheckStreams(files, edition, bank, findings, progress);
  }
  const std::vector<Finding> left = CheckLeftFiles(files);
  findings.insert(findings.end(), left.begin(), left.end());
  for (Finding& f : findings) {
    // A rename on an edition whose sound headers carry the number leaves the header's old
    // number, as the games expect: normal, unless every finding is asked for as it is.
    if (!request.all && f.kind == "header-id-mismatch" && f.severity == Severity::Warning) {
      f.severity = Severity::Info;
      f.detail += " (normal after a rename)";
    }
    verification.errors += f.severity == Severity::Error;
    verification.notes += f.severity == Severity::Info;
  }
  return verification;
}

namespace {

/// verify's word for a finding's severity.
std::string SeverityWord(Severity severity) {
  return severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "info";
}

}  // namespace

std::string RenderJson(const Verification& verification) {
  JsonWriter json;
  json.BeginArray();
  for (const Finding& f : verification.findings) {
    json.BeginObject().Member("severity", SeverityWord(f.severity));
    json.Member("kind", f.kind).Member("file", f.file).Member("detail", f.detail).EndObject();
  }
  json.EndArray();
  return json.Text();
}

void RenderText(const Verification& verification, Output& out) {
  for (const Finding& f : verification.findings) {
    out.Line(SeverityWord(f.severity) + " " + f.kind + " " + f.file + ": " + f.detail);
  }
  out.Line(
      "NHL " + std::to_string(verification.edition) + ": " + Counted(verification.errors, "error") +
      ", " +
      Counted(verification.findings.size() - verification.errors - verification.notes, "warning") +
      (verification.notes ? ", " + Counted(verification.notes, "note") : ""));
}

VerifyRequest ParseVerify(const ArgumentLine& line) {
  return {OptionalWordBank(line), line.Has(kAllOption)};
}

int Verify(const VerifyRequest& request, const RunOptions& options, Platform& platform,
           Output& out) {
  const Verification verification = VerifyFolder(request, platform, out.progress());
  Render(verification, options, out);
  return verification.errors > 0 ? kExitFailure : kExitSuccess;
}

}  // namespace drevbank
