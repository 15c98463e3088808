/// A whole game folder for one edition built from models: the executable, the
/// play-by-play and rink-speech indexes (on NHL 2002 inside the archive, between other
/// members), both audio banks and a sound pair. Tests change the models to state what
/// the files must hold afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/game_folder.h"
#include "support/memory_file_system.h"

namespace fixture {

inline constexpr std::uint16_t kFormat = 0x5031;

struct Game {
  Game(std::filesystem::path folder, int version);

  std::filesystem::path dir;
  int version;
  IndexModel pbp;
  IndexModel rink;
  Bytes pbpBank = Pattern(5000, 11);
  Bytes rinkBank = Pattern(3000, 12);
  /// Members of the NHL 2002 archive around the two indexes.
  VivMember before{"audcrowd.idx", Pattern(300, 13)};
  VivMember after{"audmusic.dat", Pattern(200, 14)};
  /// Where the play-by-play index stands among the archive's members: 0 first, 1 between
  /// `before` and the rink index, 3 last.
  int pbpMember = 1;

  /// The container file holding `pbpIndex` and `rinkIndex` laid out.
  Bytes PbpContainer(const IndexModel& pbpIndex) const;
  Bytes RinkContainer(const IndexModel& rinkIndex) const;
  std::filesystem::path PbpContainerPath() const { return dir / PbpContainerOf(version); }
  std::filesystem::path RinkContainerPath() const { return dir / RinkContainerOf(version); }
  VivModel Archive(const IndexModel& pbpIndex, const IndexModel& rinkIndex) const;

  /// Puts every file of the folder and the sound pair into an in-memory file system.
  void Put(MemoryFileSystem& files, const Bytes& header = Header(kFormat, 0, 24),
           const Bytes& data = Pattern(700, 15)) const;
  /// Writes every file of the folder and the sound pair `snd.hdr` / `snd.dat`.
  void Write(const Bytes& header = Header(kFormat, 0, 24),
             const Bytes& data = Pattern(700, 15)) const;
};

/// The containers and audio banks of a folder written by `Game::Write`, by path.
std::map<std::string, Bytes> ReadBanks(const Game& game);

/// The sounds 5, 10 and 20 in category 1, then 3 and 900 in category 3 and 4 in 11;
/// 30 and 40 in the rink-speech bank's category 5.
IndexModel SmallPbp();
IndexModel SmallRink();

}  // namespace fixture
