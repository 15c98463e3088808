// The page's requests read into their command's request: each path segment and query value
// lands in its own field, is checked by the command line's readers with their words, and the
// history's command line for it is one the console reads back into the same request.
#include "drevbank/serve/endpoints.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drevbank/command_table.h"
#include "drevbank/edits.h"
#include "drevbank/export.h"
#include "drevbank/messages.h"
#include "drevbank/play.h"
#include "drevbank/script.h"
#include "drevbank/serve/http_guard.h"

namespace serve {
namespace {

using drevbank::Command;
using drevbank::ParsedCommand;

std::string BankField(const bank::BankRef& bank) {
  return bank.kind == bank::BankKind::PlayByPlay ? " bank=pbp" : " bank=rink";
}

/// The category asked for, with its code where the request holds one, and the language.
std::string CategoryAndLanguage(const bank::BankRef& bank, std::optional<int> category,
                                std::optional<std::uint16_t> code) {
  std::string text;
  if (category) {
    text += " category=" + std::to_string(*category);
    if (code) text += " code=" + std::to_string(*code);
  }
  return text + " lang=" + bank.language;
}

std::string SoundFields(const drevbank::SoundRequest& sound) {
  return BankField(sound.bank) + " number=" + std::to_string(sound.number) +
         CategoryAndLanguage(sound.bank, sound.category, sound.categoryCode);
}

/// The fields of a sound put in: from a WAV its recording's, else the pair's path.
std::string InputFields(const edit::SoundInput& input) {
  const auto* recording = std::get_if<edit::Recording>(&input);
  if (recording == nullptr) return " sound=" + std::get<edit::PairOnDisk>(input).path;
  std::string text;
  if (recording->like) text += " like=" + std::to_string(*recording->like);
  // The codec by the name the page sends, in the order the codecs are declared.
  constexpr const char* kCodecNames[] = {"ea-xa", "microtalk", "microtalk-5"};
  if (recording->codec) {
    text += std::string(" codec=") + kCodecNames[static_cast<int>(*recording->codec)];
  }
  if (recording->kbits) {
    char kbits[32];
    std::snprintf(kbits, sizeof kbits, " bitrate=%g", *recording->kbits);
    text += kbits;
  }
  return text + " wav sound=" + recording->wav.name;
}

/// The fields of an edit, in the order of the command line's words.
std::string EditFields(const edit::Edit& made) {
  struct {
    std::string Head(const bank::BankRef& bank, std::uint16_t number) {
      return BankField(bank) + " number=" + std::to_string(number);
    }
    std::string Tail(const bank::BankRef& bank, edit::Category category) {
      return CategoryAndLanguage(bank, category, std::nullopt);
    }
    std::string operator()(const edit::Import& e) {
      return Head(e.bank, e.number) + Tail(e.bank, e.category) + InputFields(e.sound);
    }
    std::string operator()(const edit::Replace& e) {
      return Head(e.bank, e.number) + Tail(e.bank, e.category) + InputFields(e.sound);
    }
    std::string operator()(const edit::Rename& e) {
      return Head(e.bank, e.number) + " new=" + std::to_string(e.newNumber) +
             Tail(e.bank, e.category);
    }
    std::string operator()(const edit::Delete& e) {
      return Head(e.bank, e.number) + Tail(e.bank, e.category);
    }
  } fields;
  return std::visit(fields, made);
}

/// The fields of the request a page's request was read into, as one line of text: each of
/// the values its command's request holds.
std::string Fields(const ParsedCommand& parsed) {
  std::string text = drevbank::RowOf(parsed.command).name;
  switch (parsed.command) {
    case Command::List: {
      const auto& list = parsed.Get<drevbank::BankRequest>();
      text +=
          BankField(list.bank) + CategoryAndLanguage(list.bank, list.category, list.categoryCode);
      break;
    }
    case Command::Info:
      text += SoundFields(parsed.Get<drevbank::SoundRequest>());
      break;
    case Command::Play: {
      const auto& play = parsed.Get<drevbank::VariationRequest>();
      text += SoundFields(play.sound) + " variation=" + std::to_string(play.variation);
      break;
    }
    case Command::Export: {
      const auto& exported = parsed.Get<drevbank::ExportRequest>();
      drevbank::SoundRequest sound;
      static_cast<drevbank::BankRequest&>(sound) = exported.bank;
      sound.number = exported.number.value_or(0);
      text += SoundFields(sound);
      break;
    }
    case Command::Add:
    case Command::Replace:
    case Command::Delete:
    case Command::Rename:
      text += EditFields(parsed.Get<drevbank::EditRequest>().edit);
      break;
    default:
      break;
  }
  if (parsed.options.json) text += " json";
  return text;
}

struct ReadCase {
  const char* target;
  const char* upload;  // the upload's name
  /// The request's fields, or "error: " and the message it is refused with.
  const char* fields;
  const char* commandLine;  // for a request read, the history's line for it
};

constexpr const char* kUpload = "upload.wav";

const ReadCase kReadCases[] = {
    // Each endpoint, its path's values and query keys in their fields.
    {"/api/bank/pbp?lang=g&category=3", kUpload, "list bank=pbp category=3 code=768 lang=g json",
     "drevbank list pbp --json --lang g --category 3"},
    {"/api/sound/rink/$1F4", kUpload, "info bank=rink number=500 lang=e json",
     "drevbank info rink $1F4 --json"},
    {"/api/sound/pbp/0x10/replace?codec=microtalk&bitrate=20.5", "take 1.wav",
     "replace bank=pbp number=16 lang=e codec=microtalk bitrate=20.5 wav sound=take 1.wav",
     "drevbank replace pbp 0x10 \"take 1.wav\" --wav --codec microtalk --bitrate 20.5"},
    {"/api/sound/pbp/900/add?like=5&category=3&lang=g&codec=microtalk-5", kUpload,
     "add bank=pbp number=900 category=3 lang=g like=5 codec=microtalk-5 wav "
     "sound=upload.wav",
     "drevbank add pbp 900 upload.wav --wav --like 5 --category 3 --lang g --codec microtalk-5"},
    {"/api/sound/pbp/7/delete?category=11", kUpload, "delete bank=pbp number=7 category=11 lang=e",
     "drevbank delete pbp 7 --category 11"},
    {"/api/sound/pbp/5/rename/x6", kUpload, "rename bank=pbp number=5 new=6 lang=e",
     "drevbank rename pbp 5 x6"},
    {"/api/sound/rink/5/raw.hdr", kUpload, "export bank=rink number=5 lang=e",
     "drevbank export rink 5"},
    {"/api/sound/rink/5/raw.dat?lang=e", kUpload, "export bank=rink number=5 lang=e",
     "drevbank export rink 5 --lang e"},
    {"/api/sound/pbp/5/007.wav", kUpload, "play bank=pbp number=5 lang=e variation=7",
     "drevbank play pbp 5 --variation 7"},
    {"/api/verify", kUpload, "verify json", "drevbank verify --json"},
    {"/api/history", kUpload, "history json", "drevbank history --json"},
    {"/api/undo", kUpload, "undo", "drevbank undo"},
    // A key given twice: the later value, as on the command line.
    {"/api/bank/pbp?lang=e&lang=g", kUpload, "list bank=pbp lang=g json",
     "drevbank list pbp --json --lang e --lang g"},
    // Refused in the command line's words: a key the endpoint does not take (before any
    // value is read), then the values in the query's order, then the path's words.
    {"/api/sound/pbp/5?codec=microtalk", kUpload, "error: unknown parameter 'codec'", ""},
    {"/api/bank/pbp?lang=x&token=1", kUpload, "error: unknown parameter 'token'", ""},
    {"/api/verify?lang=e", kUpload, "error: unknown parameter 'lang'", ""},
    {"/api/bank/pbp?lang=x", kUpload, "error: --lang takes e (English) or g (German)", ""},
    {"/api/bank/xyz?category=0", kUpload, "error: category must be 1 … 255", ""},
    {"/api/bank/pbp?category=abc", kUpload, "error: category 'abc' is not a number", ""},
    {"/api/sound/pbp/5/replace?codec=wav", kUpload,
     "error: --codec takes ea-xa, microtalk or microtalk-5", ""},
    {"/api/sound/pbp/5/replace?bitrate=0", kUpload,
     "error: --bitrate takes a rate in kbit/s, such as 34.4", ""},
    {"/api/sound/pbp/5/add?bitrate=20&codec=ea-xa", kUpload,
     "error: --bitrate does not go with --codec ea-xa (it sets a MicroTalk rate)", ""},
    {"/api/sound/pbp/5/add?like=x", kUpload, "error: sound number 'x' is not a number", ""},
    {"/api/bank/xyz", kUpload, "error: unknown bank 'xyz' (pbp or rink)", ""},
    {"/api/sound/pbp/abc", kUpload, "error: sound number 'abc' is not a number", ""},
    {"/api/sound/pbp/5/rename/y", kUpload, "error: sound number 'y' is not a number", ""},
    {"/api/sound/pbp/70000/delete", kUpload, "error: PBP number must be between 0 and 65535.", ""},
};

TEST(EndpointRequest, ReadsEachValueIntoItsFieldOrRefusesItInTheCommandLinesWords) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.target);
    const std::optional<Target> target = SplitTarget(c.target);
    ASSERT_TRUE(target.has_value());
    ASSERT_GE(target->segments.size(), 2u);
    const std::optional<EndpointMatch> matched =
        MatchEndpoint(std::span<const std::string>(target->segments).subspan(1));
    ASSERT_TRUE(matched.has_value());
    ASSERT_TRUE(HasCommand(*matched));
    std::string fields;
    ParsedCommand request;
    try {
      request = EndpointRequest(*matched, target->query, c.upload);
      fields = Fields(request);
    } catch (const std::exception& refused) {
      fields = "error: " + drevbank::Message(refused);
    }
    EXPECT_EQ(fields, c.fields);
    if (fields.starts_with("error: ")) continue;
    EXPECT_EQ(request.options.record, std::string(c.commandLine) + " (from the page)");
    // The history's line is a command line the console reads into the same request.
    std::vector<std::string> words = drevbank::SplitWords(c.commandLine);
    ASSERT_FALSE(words.empty());
    words.erase(words.begin());
    EXPECT_EQ(Fields(drevbank::ParseCommandLine(words)), fields);
  }
}

TEST(EndpointRequest, MatchesOnlyThePathsOfTheTable) {
  struct PathCase {
    const char* target;
    bool matches;
    Route route;
    bool changesFolder;
    bool takesWav;
  };
  const PathCase cases[] = {
      {"/api/banks", true, Route::Banks, false, false},
      {"/api/quit", true, Route::Quit, true, false},
      {"/api/undo", true, Route::Undo, true, false},
      {"/api/sound/pbp/5/replace", true, Route::Replace, true, true},
      {"/api/sound/pbp/5/add", true, Route::Add, true, true},
      {"/api/sound/pbp/5/delete", true, Route::Delete, true, false},
      {"/api/sound/pbp/5/rename/6", true, Route::Rename, true, false},
      {"/api/sound/pbp/5/raw.hdr", true, Route::RawHeader, false, false},
      {"/api/sound/pbp/5/1.wav", true, Route::Wav, false, false},
      {"/api/sound/pbp/5/0.wav", true, Route::Wav, false, false},  // refused when answered
      {"/api/sound/pbp/5/1234.wav", false, Route::Wav, false, false},
      {"/api/sound/pbp/5/x.wav", false, Route::Wav, false, false},
      {"/api/sound/pbp", false, Route::Sound, false, false},
      {"/api/sound/pbp/5/rename", false, Route::Rename, false, false},
      {"/api/bank/pbp/5", false, Route::Bank, false, false},
      {"/api/banks/pbp", false, Route::Banks, false, false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<Target> target = SplitTarget(c.target);
    ASSERT_TRUE(target.has_value());
    const std::optional<EndpointMatch> matched =
        MatchEndpoint(std::span<const std::string>(target->segments).subspan(1));
    ASSERT_EQ(matched.has_value(), c.matches);
    if (!matched) continue;
    EXPECT_EQ(matched->route, c.route);
    EXPECT_EQ(ChangesFolder(*matched), c.changesFolder);
    EXPECT_EQ(TakesWav(*matched), c.takesWav);
    EXPECT_EQ(HasCommand(*matched), c.route != Route::Banks && c.route != Route::Quit);
  }
}

}  // namespace
}  // namespace serve
