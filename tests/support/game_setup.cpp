/*
 * Builds a small game folder from sound models, either in memory or on disk. The container
 * functions take one index as an argument and the other from the game's own fields, so passing a
 * changed model gives the container expected after that change. For version 2002 both indexes
 * share one archive, while other versions give each index its own container. `Put` and `Write` lay
 * out the same set of files and must be kept in step.
 */
#include "support/game_setup.h"

namespace fixture {

namespace {

Sound At(std::uint16_t code, std::uint16_t id, std::size_t headerLength, std::uint32_t data) {
  return Sound{id, code, Header(kFormat, id, headerLength), data};
}

}  // namespace

IndexModel SmallPbp() {
  IndexModel m;
  // The data offsets lie 700 apart and stay below the 5000 bytes of `pbpBank`. A code is the
  // category × 256, so 0xB00 is category 11.
  m.sounds = {At(0x100, 5, 24, 0),    At(0x100, 10, 30, 700),   At(0x100, 20, 26, 1400),
              At(0x300, 3, 28, 2100), At(0x300, 900, 24, 2800), At(0xB00, 4, 20, 3500)};
  // Headers are not in table order in real banks either.
  m.headerOrder = {2, 0, 1, 5, 3, 4};
  return m;
}

IndexModel SmallRink() {
  IndexModel m;
  m.sounds = {At(0x500, 30, 22, 0), At(0x500, 40, 22, 1000)};
  return m;
}

Game::Game(std::filesystem::path folder, int v)
    : dir(std::move(folder)), version(v), pbp(SmallPbp()), rink(SmallRink()) {}

VivModel Game::Archive(const IndexModel& pbpIndex, const IndexModel& rinkIndex) const {
  VivModel archive;
  archive.members = {before, {"audrinke.idx", rinkIndex.Build()}, after};
  // The position counts the members already there, so `pbpMember` must lie in 0 … 3; 2 puts this
  // index between the rink index and `after`.
  archive.members.insert(archive.members.begin() + pbpMember, {"audpbpe.idx", pbpIndex.Build()});
  return archive;
}

Bytes Game::PbpContainer(const IndexModel& pbpIndex) const {
  return version == 2002 ? Archive(pbpIndex, rink).Build() : pbpIndex.Build();
}

Bytes Game::RinkContainer(const IndexModel& rinkIndex) const {
  return version == 2002 ? Archive(pbp, rinkIndex).Build() : rinkIndex.Build();
}

void Game::Put(MemoryFileSystem& files, const Bytes& header, const Bytes& data) const {
  files.Put(ExecutableOf(version), {'M', 'Z'});
  files.Put(PbpContainerOf(version), PbpContainer(pbp));
  // On 2002 the container put above already holds the rink index.
  if (version != 2002) files.Put(RinkContainerOf(version), rink.Build());
  files.Put(kPbpBank, pbpBank);
  files.Put(kRinkBank, rinkBank);
  files.Put("snd.hdr", header);
  files.Put("snd.dat", data);
}

void Game::Write(const Bytes& header, const Bytes& data) const {
  WriteFile(dir / ExecutableOf(version), {'M', 'Z'});
  WriteFile(PbpContainerPath(), PbpContainer(pbp));
  if (version != 2002) WriteFile(RinkContainerPath(), rink.Build());
  WriteFile(dir / kPbpBank, pbpBank);
  WriteFile(dir / kRinkBank, rinkBank);
  WriteFile(dir / "snd.hdr", header);
  WriteFile(dir / "snd.dat", data);
}

std::map<std::string, Bytes> ReadBanks(const Game& game) {
  std::map<std::string, Bytes> banks;
  for (const std::filesystem::path& path : {game.PbpContainerPath(), game.RinkContainerPath(),
                                            game.dir / kPbpBank, game.dir / kRinkBank}) {
    banks[path.string()] = ReadFile(path);
  }
  return banks;
}

}  // namespace fixture
