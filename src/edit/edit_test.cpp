// The edit model on an in-memory game folder: a typed rename gives the folder the bytes
// drevmark's own rename gives, whichever category the numbers decide; an edit from a
// recording finds its model in the batch, or has its front end refuse it with the facts.
#include "edit/edit.h"

#include <gtest/gtest.h>

#include <optional>

#include "bank/change.h"
#include "frontend/drevmark_command.h"
#include "support/game_setup.h"
#include "support/sample_sounds.h"

namespace edit {
namespace {

using namespace bank;
using namespace fixture;

const BankRef kPbp{BankKind::PlayByPlay, 'e'};
const BankRef kRink{BankKind::RinkSpeech, 'e'};

/// A front end's checks that let every request through and word a missing model in
/// sentences of their own, with the facts the edit gives.
struct Checks : RequestChecks {
  void Language(const Edition&, char) const override {}
  void Category(const Edition&, BankKind, edit::Category, const EntriesOf&) const override {}
  std::exception_ptr NoModelIn(std::uint16_t code) const override {
    return std::make_exception_ptr(Refusal("no model in " + std::to_string(code >> 8)));
  }
  std::exception_ptr NotAModel(std::uint16_t number, std::uint16_t code) const override {
    return std::make_exception_ptr(
        Refusal("not a model: " + std::to_string(number) + "/" + std::to_string(code >> 8)));
  }
  std::exception_ptr NotReplaceableFromRecording(std::uint16_t number,
                                                 std::uint16_t code) const override {
    return std::make_exception_ptr(Refusal("no model to replace: " + std::to_string(number) + "/" +
                                           std::to_string(code >> 8)));
  }
};

TEST(EditModel, ARenameGivesTheBytesOfDrevmarksRename) {
  struct Case {
    BankRef bank;
    std::uint16_t number, newNumber;
    Category category;
  };
  const Case cases[] = {
      {kPbp, 5, 850, std::nullopt},  // across 800: from category 1 to 3
      {kPbp, 900, 7, std::nullopt},  // and back
      {kPbp, 10, 11, 1},             // a category the numbers decide, given
      {kPbp, 4, 44, 11},             // a category of its own
      {kRink, 30, 31, std::nullopt},
      {kRink, 40, 41, 5},
  };
  for (const int version : {2000, 2001, 2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + ": " + std::to_string(c.number) + " to " +
                   std::to_string(c.newNumber));
      const Game game("", version);
      MemoryFileSystem byDrevmark, byModel;
      game.Put(byDrevmark);
      game.Put(byModel);
      const Edition& edition = *DetectEdition(byModel);

      frontend::DrevmarkCommand command;
      command.bank = c.bank;
      command.rename = true;
      command.oldNumber = std::to_string(c.number);
      command.newNumber = std::to_string(c.newNumber);
      if (c.category) command.category = std::to_string(*c.category);
      {
        Change change(byDrevmark, "drevmark -ren");
        FolderEdit drevmark(byDrevmark, edition);
        frontend::RunCommand(drevmark, frontend::CheckCommand(drevmark, command, edition));
        drevmark.Commit(change);
      }

      std::optional<Outcome> outcome;
      {
        Change change(byModel, "drevbank rename");
        FolderEdit batch(byModel, edition);
        outcome = Apply(batch, edition, byModel, Checks(),
                        Rename{c.bank, c.number, c.newNumber, c.category});
        batch.Commit(change);
      }
      EXPECT_EQ(byModel.Contents({}), byDrevmark.Contents({}));
      const Renamed& renamed = std::get<Renamed>(*outcome);
      EXPECT_EQ(renamed.newNumber, c.newNumber);
      EXPECT_EQ(renamed.place.perLanguage, version == 2002 && c.bank.kind == BankKind::PlayByPlay);
    }
  }
}

TEST(EditModel, AnEditFromARecordingWithoutAModelIsRefused) {
  // The folder's headers are no sound group headers: no sound can be a model.
  const Recording recording{WavSource::File("goal.wav"), std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt};
  Recording like = recording;
  like.like = 900;
  struct Case {
    const char* name;
    Edit edit;
    const char* refusal;
  };
  const Case cases[] = {
      {"an import into a category", Import{kPbp, 500, std::nullopt, recording}, "no model in 1"},
      {"an import like a sound", Import{kPbp, 500, std::nullopt, like}, "not a model: 900/3"},
      {"a replace", Replace{kRink, 30, std::nullopt, recording}, "no model to replace: 30/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Game game("", 2003);
    MemoryFileSystem files;
    game.Put(files);
    files.Put("goal.wav", WavBytes(Tone(440, 0.1, 22050), 22050, 1));
    const auto before = files.Contents({});
    const Edition& edition = *DetectEdition(files);
    FolderEdit batch(files, edition);
    try {
      Apply(batch, edition, files, Checks(), c.edit);
      ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
      EXPECT_STREQ(refusal.what(), c.refusal);
    }
    EXPECT_EQ(files.Contents({}), before);
  }
}

}  // namespace
}  // namespace edit
