// drevbank serve as a script or a browser meets it: the server started in a generated game
// folder, spoken to over HTTP by a small client of the test's own. Every endpoint on every
// edition against what the command line prints, each refusal, and the rules that keep the
// server to its own page: the token, the Host header, POST for changes, the size caps and
// the timeouts, each rejected request leaving the folder as it was.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "drevbank/serve/http_guard.h"
#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/sample_sounds.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Reply {
  int status = 0;  // 0: the connection closed without an answer
  std::string head;
  std::string body;
  bool Has(const std::string& text) const { return body.find(text) != std::string::npos; }
};

int Connect(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  timeval wait{60, 0};  // no test hangs on a server that never answers
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("connect failed");
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server closed: what it answered is read next
    sent += static_cast<std::size_t>(n);
  }
}

/// Reads until the server closes the connection.
std::string ReadAll(int fd) {
  std::string all;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

Reply Parse(const std::string& all) {
  Reply reply;
  std::size_t end = all.find("\r\n\r\n");
  if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return reply;
  reply.status = std::stoi(all.substr(9, 3));
  reply.head = all.substr(0, end + 2);
  reply.body = all.substr(end + 4);
  return reply;
}

/// The value of header `name` in a reply's head (names as the server writes them).
std::string HeaderOf(const Reply& reply, const std::string& name) {
  std::size_t at = reply.head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  at += name.size() + 4;
  return reply.head.substr(at, reply.head.find("\r\n", at) - at);
}

/// Every file below `dir` with its content, but the writer lock that the first run that may
/// change the folder makes.
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = fs::relative(entry.path(), dir).string();
    if (entry.is_regular_file() && path != "drevbank.lock") files[path] = ReadFile(entry);
  }
  return files;
}

/// `drevbank serve --no-browser --port 0` running in a folder; asks it to quit at the end.
class Server {
 public:
  /// `options` are added to the command line; the server runs under the command `prefix`
  /// (a tracer, say) where one is given.
  explicit Server(const fs::path& folder, const std::vector<std::string>& options = {},
                  const std::vector<std::string>& prefix = {})
      : running_(
            folder,
            With(prefix, BankCommand(With({"serve", "--no-browser", "--port", "0"}, options)))) {
    std::string line;
    if (!running_.ReadLine(line)) throw std::runtime_error("drevbank serve printed nothing");
    address = line;
    const std::string start = "http://127.0.0.1:";
    const std::size_t slash = line.find("/?token=");
    if (line.compare(0, start.size(), start) != 0 || slash == std::string::npos) {
      throw std::runtime_error("not an address: " + line);
    }
    port = static_cast<std::uint16_t>(std::stoi(line.substr(start.size(), slash - start.size())));
    token = line.substr(slash + 8);
  }
  ~Server() {
    if (!stopped_) Quit();
  }

  /// A request as the page sends it (Host, token header, Connection: close), plus `extra`
  /// header lines.
  std::string Text(const std::string& method, const std::string& target,
                   const std::string& body = "", const std::string& extra = "") const {
    std::string text = method + " " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nX-Drevbank-Token: " + token + "\r\nConnection: close\r\n" + extra;
    if ((!body.empty() || method == "POST") && extra.find("Content-Length") == std::string::npos) {
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
  }
  Reply Raw(const std::string& request) const {
    int fd = Connect(port);
    SendAll(fd, request);
    Reply reply = Parse(ReadAll(fd));
    close(fd);
    return reply;
  }
  Reply Get(const std::string& target) const { return Raw(Text("GET", target)); }
  Reply Post(const std::string& target, const std::string& body = "") const {
    return Raw(Text("POST", target, body));
  }
  /// The page's Quit; the exit code.
  int Quit() {
    Reply bye = Post("/api/quit");
    EXPECT_EQ(bye.status, 200) << bye.body;
    stopped_ = true;
    return running_.Finish();
  }
  RunningCommand& process() { return running_; }
  static std::vector<std::string> With(std::vector<std::string> command,
                                       const std::vector<std::string>& options) {
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }

  std::string address;
  std::uint16_t port = 0;
  std::string token;

 private:
  RunningCommand running_;
  bool stopped_ = false;
};

/// What drevbank prints for `arguments` in `dir`, without the last line end.
std::string CommandOutput(const fs::path& dir, const std::vector<std::string>& arguments) {
  ToolResult r = RunBank(dir, arguments);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// `error` of a refusal as the JSON body carries it.
std::string RefusalBody(const std::string& message) {
  std::string escaped;
  for (char c : message)
    escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return "{\"error\":\"" + escaped + "\",\"kind\":\"refused\"}";
}

TEST(Serve, ReadsEveryEditionAsTheCommandLineDoes) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    Server server(folder.path());
    EXPECT_EQ(server.token.size(), 44u);  // 264 bits in base64url

    Reply banks = server.Get("/api/banks");
    ASSERT_EQ(banks.status, 200) << banks.body;
    EXPECT_EQ(HeaderOf(banks, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(banks.Has("{\"edition\":" + std::to_string(version) + ",\"folder\":"));
    EXPECT_TRUE(banks.Has(
        version == 2002 ? "{\"bank\":\"pbp\",\"lang\":\"e\",\"title\":\"Play-by-play (English)\"}"
                        : "{\"bank\":\"pbp\",\"lang\":\"e\",\"title\":\"Play-by-play\"}"))
        << banks.body;
    EXPECT_TRUE(banks.Has("{\"bank\":\"rink\",\"lang\":\"e\",\"title\":\"Rink speech\"}]}"));
    EXPECT_FALSE(banks.Has("\"lang\":\"g\"")) << "no German index in this folder";
    EXPECT_TRUE(banks.Has(version == 2002 ? ",\"languages\":true," : ",\"languages\":false,"));

    struct Read {
      std::string target;
      std::vector<std::string> command;
    };
    const Read reads[] = {
        {"/api/bank/pbp", {"list", "pbp", "--json"}},
        {"/api/bank/pbp?category=3&lang=e", {"list", "pbp", "--category", "3", "--json"}},
        {"/api/bank/rink", {"list", "rink", "--json"}},
        {"/api/verify", {"verify", "--json"}},
    };
    for (const Read& read : reads) {
      SCOPED_TRACE(read.target);
      Reply reply = server.Get(read.target);
      EXPECT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(reply.body, CommandOutput(folder.path(), read.command));
    }

    // The raw pair of sound 10 (category 1): its stored header and its 700 bytes of data.
    Reply header = server.Get("/api/sound/pbp/10/raw.hdr");
    EXPECT_EQ(header.status, 200);
    EXPECT_EQ(HeaderOf(header, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(Bytes(header.body.begin(), header.body.end()), game.pbp.sounds[1].header);
    Reply data = server.Get("/api/sound/pbp/10/raw.dat?category=1");
    EXPECT_EQ(data.status, 200);
    EXPECT_EQ(Bytes(data.body.begin(), data.body.end()),
              Bytes(game.pbpBank.begin() + 700, game.pbpBank.begin() + 1400));
    Reply rinkData = server.Get("/api/sound/rink/40/raw.dat");
    EXPECT_EQ(Bytes(rinkData.body.begin(), rinkData.body.end()),
              Bytes(game.rinkBank.begin() + 1000, game.rinkBank.end()));

    EXPECT_EQ(server.Quit(), 0);
  }
}

TEST(Serve, DeletesAndRenamesAsTheCommandLineDoesAndRefusesWithItsMessages) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder, twin;
    Game game(folder.path(), version), same(twin.path(), version);
    game.Write();
    same.Write();
    Server server(folder.path());
    Reply done = server.Post("/api/sound/pbp/900/delete?category=3");
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body.compare(0, 34, "{\"done\":\"deleted sound 900 (catego"), 0) << done.body;
    ToolResult r = RunBank(twin.path(), {"delete", "pbp", "900", "--category", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), ReadFile(same.PbpContainerPath()))
        << "the same change as the command line's";
    Reply renamed = server.Post("/api/sound/pbp/20/rename/850");
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_TRUE(renamed.Has("renamed sound 20 (category 1) to 850 (category 3)")) << renamed.body;
    r = RunBank(twin.path(), {"rename", "pbp", "20", "850"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), ReadFile(same.PbpContainerPath()))
        << "the same rename as the command line's";

    struct Refused {
      std::string target;
      int status;
      std::string error;  // the command line's message
    };
    const Refused refusals[] = {
        {"/api/sound/pbp/6/delete", 409, "sound 6 is not in the bank"},
        {"/api/sound/pbp/70000/delete", 409, "PBP number must be between 0 and 65535."},
        {"/api/sound/crowd/5/delete", 400, "unknown bank 'crowd' (pbp or rink)"},
        {"/api/sound/pbp/five/delete", 400, "sound number 'five' is not a number"},
        {"/api/sound/pbp/5/delete?category=300", 400, "category must be 1 … 255"},
        {"/api/sound/pbp/5/delete?lang=f", 400, "lang takes e (English) or g (German)"},
        {"/api/sound/pbp/5/delete?out=x", 400, "unknown parameter 'out'"},
        {"/api/sound/pbp/5/replace", 400, "the request carries no WAV"},
        {"/api/sound/pbp/5/rename/ten", 400, "sound number 'ten' is not a number"},
        {"/api/sound/pbp/5/rename/10", 409,
         "the play-by-play bank holds sound 10 of category 1 already: replace it, or delete it "
         "first"},
        {"/api/sound/pbp/6/rename/7", 409, "sound 6 is not in category 1"},
        {"/api/sound/pbp/5/replace?codec=mp3", 400, "codec takes ea-xa, microtalk or microtalk-5"},
        {"/api/sound/pbp/7/add?like=5&bitrate=fast", 400,
         "bitrate takes a rate in kbit/s, such as 34.4"},
    };
    const auto before = Snapshot(folder.path());
    for (const Refused& refused : refusals) {
      SCOPED_TRACE(refused.target);
      Reply reply = server.Post(refused.target);
      EXPECT_EQ(reply.status, refused.status);
      EXPECT_EQ(reply.body, RefusalBody(refused.error));
    }
    // The page's words: its model sound where the command line says --like.
    Reply noModel = server.Post("/api/sound/pbp/7/add", "RIFF");
    EXPECT_EQ(noModel.status, 409);
    EXPECT_TRUE(noModel.Has("; name a model sound") && !noModel.Has("--")) << noModel.body;
    EXPECT_EQ(Snapshot(folder.path()), before);
    // German on an edition without it: a bad request, as the command line refuses it.
    if (version != 2002) {
      Reply german = server.Post("/api/sound/pbp/5/delete?lang=g");
      EXPECT_EQ(german.status, 400);
      EXPECT_EQ(german.body, RefusalBody("only NHL 2002 has a play-by-play bank per language"));
      EXPECT_EQ(server.Get("/api/bank/pbp?lang=g").status, 400);
    }
    // A category the edition has not, nor the bank holds, is refused as add refuses it.
    Reply missing = server.Get("/api/bank/pbp?category=9");
    EXPECT_EQ(missing.status, 400);
    EXPECT_TRUE(missing.Has("has no play-by-play category 9")) << missing.body;
    EXPECT_EQ(server.Quit(), 0);
  }
}

TEST(Serve, KeepsHistoryAndUndoesAsTheCommandLineDoes) {
  for (int version : {2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    const Bytes container = ReadFile(game.PbpContainerPath());
    const Bytes bank = ReadFile(folder.path() / kPbpBank);
    Server server(folder.path());
    Reply empty = server.Post("/api/undo");
    EXPECT_EQ(empty.status, 409) << empty.body;
    EXPECT_TRUE(empty.Has("\"kind\":\"refused\"")) << empty.body;

    ASSERT_EQ(server.Post("/api/sound/pbp/900/delete?category=3").status, 200);
    EXPECT_NE(ReadFile(game.PbpContainerPath()), container);
    Reply history = server.Get("/api/history");
    ASSERT_EQ(history.status, 200) << history.body;
    EXPECT_EQ(history.body, CommandOutput(folder.path(), {"history", "--json"}));
    EXPECT_TRUE(history.Has("drevbank delete pbp 900 --category 3 (from the page)"))
        << history.body;

    Reply undone = server.Post("/api/undo");
    ASSERT_EQ(undone.status, 200) << undone.body;
    EXPECT_TRUE(undone.Has("delete pbp 900")) << undone.body;
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), container);
    EXPECT_EQ(ReadFile(folder.path() / kPbpBank), bank);
    EXPECT_EQ(server.Get("/api/history").body, "[]");
    // A read does not change the history; an undo by GET is turned away.
    EXPECT_EQ(server.Get("/api/undo").status, 405);
    EXPECT_EQ(server.Quit(), 0);
  }
}

/// The number and category of the first sound in a `list --json` object with `variations`.
std::pair<std::string, std::string> FirstWith(const std::string& list, int variations) {
  std::size_t at = list.find("\"variations\":" + std::to_string(variations) + ",");
  if (at == std::string::npos) return {};
  std::size_t start = list.rfind("{\"category\":", at);
  auto field = [&](const std::string& name) {
    std::size_t from = list.find("\"" + name + "\":", start) + name.size() + 3;
    return list.substr(from, list.find(',', from) - from);
  };
  return {field("number"), field("category")};
}

std::string Body(const fs::path& file) {
  Bytes bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Serve, DecodesAndEncodesAsTheCommandLineDoesOnEveryEdition) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder, twin;
    WriteSampleFolder(folder.path(), version);
    fs::copy(folder.path(), twin.path(), fs::copy_options::recursive);
    Server server(folder.path());
    const auto [number, category] = FirstWith(server.Get("/api/bank/pbp").body, 2);
    ASSERT_FALSE(number.empty()) << "the samples hold a sound of two variations";
    const std::string sound = "/api/sound/pbp/" + number;
    const std::string query = "?category=" + category;
    Reply info = server.Get(sound + query);
    EXPECT_EQ(info.status, 200) << info.body;
    EXPECT_EQ(info.body, CommandOutput(twin.path(),
                                       {"info", "pbp", number, "--category", category, "--json"}));
    EXPECT_TRUE(info.Has("\"codec\":\"ea-xa\"")) << info.body;

    ToolResult exported = RunBank(
        twin.path(), {"export", "pbp", number, "--category", category, "--wav", "--out", "x"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    for (const char* k : {"1", "2"}) {
      Reply wav = server.Get(sound + "/" + k + ".wav" + query);
      EXPECT_EQ(wav.status, 200) << wav.body;
      EXPECT_EQ(HeaderOf(wav, "Content-Type"), "audio/wav");
      EXPECT_EQ(wav.body, Body(twin.path() / "x" / (number + "-" + k + ".wav"))) << k;
    }
    // A variation the sound does not have is a path that is not there: one status, 404.
    const std::pair<std::string, std::string> missing[] = {
        {"3", "sound " + number + " has 2 variations"},
        {"0", "variations count from 1"},
        {"256", "a sound has at most 255 variations"},
    };
    for (const auto& [k, error] : missing) {
      Reply reply = server.Get(sound + "/" + k + ".wav" + query);
      EXPECT_EQ(reply.status, 404) << k;
      EXPECT_EQ(reply.body, RefusalBody(error)) << k;
    }

    // A WAV uploaded is the command line's --wav: the same bytes in the same files. A short
    // 44.1 kHz take, so it is resampled on the way in.
    const Bytes take = WavBytes(Chirp(300, 2000, 0.25, 44100), 44100, 1);
    WriteFile(twin.path() / "take.wav", take);
    const std::string whistle(take.begin(), take.end());
    const auto before = Snapshot(folder.path());
    for (const std::string& bad : {std::string("RIFF\x04\0\0\0WAVE"), std::string(1000, 'x')}) {
      Reply refused = server.Post(sound + "/replace" + query, bad);
      EXPECT_EQ(refused.status, 409) << refused.body;
      EXPECT_TRUE(refused.Has("upload.wav")) << refused.body;
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
    Reply replaced = server.Post(sound + "/replace" + query, whistle);
    EXPECT_EQ(replaced.status, 200) << replaced.body;
    EXPECT_TRUE(replaced.Has("with upload.wav")) << replaced.body;
    ToolResult r = RunBank(twin.path(),
                           {"replace", "pbp", number, "take.wav", "--wav", "--category", category});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The add dialog's codec and rate are the command line's --codec and --bitrate.
    Reply added = server.Post(
        "/api/sound/pbp/4321/add" + query + "&like=" + number + "&codec=microtalk&bitrate=30",
        whistle);
    EXPECT_EQ(added.status, 200) << added.body;
    r = RunBank(twin.path(), {"add", "pbp", "4321", "take.wav", "--wav", "--like", number,
                              "--category", category, "--codec", "microtalk", "--bitrate", "30"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Reply again = server.Post("/api/sound/pbp/4321/add" + query, whistle);
    EXPECT_EQ(again.status, 409) << again.body;
    for (const char* file : {"pbp/audpbpe.big"}) {
      EXPECT_EQ(ReadFile(folder.path() / file), ReadFile(twin.path() / file)) << file;
    }
    const std::string container = PbpContainerOf(version);
    EXPECT_EQ(ReadFile(folder.path() / container), ReadFile(twin.path() / container));
    EXPECT_EQ(server.Get("/api/bank/pbp").body,
              CommandOutput(twin.path(), {"list", "pbp", "--json"}));
    EXPECT_EQ(server.Quit(), 0);
  }

  // A sound whose header drevbank does not recognise lists and exports raw, but plays not.
  TempFolder madeUp;
  WriteSampleFolder(madeUp.path(), 2003, false);
  Server server(madeUp.path());
  const std::string list = server.Get("/api/bank/rink").body;
  const std::size_t at = list.find("\"number\":") + 9;
  const std::string number = list.substr(at, list.find(',', at) - at);
  Reply wav = server.Get("/api/sound/rink/" + number + "/1.wav");
  EXPECT_EQ(wav.status, 409) << wav.body;
  EXPECT_TRUE(wav.Has("not a sound group header")) << wav.body;
  EXPECT_EQ(server.Get("/api/sound/rink/" + number + "/raw.dat").status, 200);
}

TEST(Serve, TakesAnUploadsNameAsTextOnly) {
  struct Case {
    const char* header;  // X-Drevbank-File-Name as sent
    const char* shown;   // the name in messages; nullptr: refused
  };
  const Case cases[] = {
      {"take.wav", "take.wav"},
      {"He%20shoots%2C%20he%20scores.wav", "He shoots, he scores.wav"},
      {"Tor%C3%A4%E2%82%AC%F0%9F%8F%92.wav", "Tor\u00e4\u20ac\U0001F3D2.wav"},
      {"C%3A%5Cspeech%5Cgoal.wav", "goal.wav"},  // only the last part of a path
      {"..%2F..%2Fpbp%2Faudpbpe.big", "audpbpe.big"},
      {"a%0Ab%09c%7F%C2%85.wav", "a?b?c??.wav"},  // control characters shown, not kept
      {"--force", "--force"},                     // a name, never an option
      {"%41%62c.WAV", "Abc.WAV"},
      {"", nullptr},
      {"dir%2F", nullptr},
      {"%", nullptr},
      {"%4", nullptr},
      {"%zz.wav", nullptr},
      {"%FF.wav", nullptr},           // not UTF-8
      {"%C3.wav", nullptr},           // a sequence cut short
      {"%C0%AF.wav", nullptr},        // an overlong '/'
      {"%ED%A0%80.wav", nullptr},     // a surrogate
      {"%F4%90%80%80.wav", nullptr},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::optional<std::string> shown =
        c.shown ? std::optional<std::string>(c.shown) : std::nullopt;
    EXPECT_EQ(serve::UploadName(c.header), shown);
  }
  EXPECT_EQ(serve::UploadName(std::string(255, 'a')), std::string(255, 'a'));
  EXPECT_EQ(serve::UploadName(std::string(256, 'a')), std::nullopt);

  // The server: the name in the message and the history, no file of that name anywhere.
  TempFolder folder;
  WriteSampleFolder(folder.path(), 2003, true, {12, 2});  // a few sounds do
  Server server(folder.path());
  const auto [number, category] = FirstWith(server.Get("/api/bank/pbp").body, 1);
  ASSERT_FALSE(number.empty());
  const std::string target = "/api/sound/pbp/" + number + "/replace?category=" + category;
  const Bytes take = WavBytes(Chirp(300, 2000, 0.25, 22050), 22050, 1);
  const std::string wav(take.begin(), take.end());
  // Every path in the folder outside the history and the writer lock.
  auto paths = [&] {
    std::set<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      const std::string path = fs::relative(entry.path(), folder.path()).generic_string();
      if (path.rfind("drevbank.history", 0) != 0 && path != "drevbank.lock") all.insert(path);
    }
    return all;
  };
  const auto before = paths();
  auto upload = [&](const std::string& header, const std::string& body) {
    return server.Raw(
        server.Text("POST", target, body, "X-Drevbank-File-Name: " + header + "\r\n"));
  };
  Reply replaced = upload("C%3A%5CMy%20takes%5CHe%20scores.wav", wav);
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_TRUE(replaced.Has(" with He scores.wav (")) << replaced.body;
  replaced = upload("--force", wav);
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_TRUE(replaced.Has(" with --force (")) << replaced.body;
  Reply refused = upload("%FF.wav", wav);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(
      refused.body,
      RefusalBody(
          "X-Drevbank-File-Name must be a file name of 1 … 255 bytes, percent-encoded UTF-8"));
  Reply notWav = upload("notes.txt", std::string(1000, 'x'));
  EXPECT_EQ(notWav.status, 409);
  EXPECT_TRUE(notWav.Has("notes.txt")) << "the refusal names it: " << notWav.body;
  const std::string history = server.Get("/api/history").body;
  EXPECT_TRUE(history.find("drevbank replace pbp " + number +
                           " \\\"He scores.wav\\\" --wav --category " + category +
                           " (from the page)") != std::string::npos)
      << history;
  EXPECT_TRUE(history.find("drevbank replace pbp " + number + " --force --wav --category " +
                           category + " (from the page)") != std::string::npos)
      << history;
  EXPECT_EQ(paths(), before) << "the uploads' names chose no file";
  EXPECT_EQ(server.Quit(), 0);
}

TEST(Serve, DamagedIndexIs422) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  WriteFile(folder.path() / PbpContainerOf(2003), Bytes(40, 0));
  Server server(folder.path());
  Reply reply = server.Get("/api/bank/pbp");
  EXPECT_EQ(reply.status, 422) << reply.body;
  EXPECT_TRUE(reply.Has("is damaged")) << reply.body;
  EXPECT_TRUE(reply.Has("\"kind\":\"failure\"}")) << reply.body;
  EXPECT_EQ(server.Post("/api/sound/pbp/5/delete").status, 422);
}

// A change while another program holds a file the change needs, the index or the folder's
// writer lock: the server waits as long as --wait says, then answers 409 "busy", names the
// file and changes nothing.
TEST(Serve, AFileAnotherProgramHoldsIs409Busy) {
  for (const char* held : {"required\\audmisc\\audpbpe.idx", "drevbank.lock"}) {
    SCOPED_TRACE(held);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    // A run that may change the folder makes its writer lock; a dry run changes nothing else.
    ASSERT_EQ(RunBank(folder.path(), {"compact", "pbp", "--dry-run"}).exitCode, 0);
    const Bytes container = ReadFile(game.PbpContainerPath());
    Server server(folder.path(), {"--wait", "1"});
    Holder holder(folder.path(), held);
    ASSERT_TRUE(holder.ok);
    Reply reply = server.Post("/api/sound/pbp/900/delete?category=3");
    EXPECT_EQ(reply.status, 409) << reply.body;
    EXPECT_TRUE(reply.Has("\"kind\":\"busy\"")) << reply.body;
    const std::string name = std::string(held).substr(std::string(held).rfind('\\') + 1);
    EXPECT_TRUE(reply.Has(name + "\\\". The file is in use by another program")) << reply.body;
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), container);
    EXPECT_EQ(holder.running.Finish(), 0);
    EXPECT_EQ(server.Post("/api/sound/pbp/900/delete?category=3").status, 200);
  }
}

// A change from the page and a script from a console on the same bank, both waiting for the
// writer lock another program holds when it lets go: the one goes first, the other waits for
// it and works on the folder as the first left it, and both changes are in the folder.
// A full disk: every write to a file fails with ENOSPC while the server answers. The page's
// change names the file it wrote, says the disk is full and that nothing was changed, as the
// command line does.
TEST(Serve, AFullDiskSaysSoAndChangesNothing) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  // Under Wine strace sees Wine's own calls, not the program's.
  if (UnderWine() || std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs the native build and strace";
  }
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  // The writer lock is made while the disk has room.
  const ToolResult dry = RunBank(folder.path(), {"compact", "pbp", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  const std::map<std::string, Bytes> before = Snapshot(folder.path());
  Server server(folder.path(), {},
                {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64,copy_file_range",
                 "-e", "inject=pwrite64,copy_file_range:error=ENOSPC"});
  for (const std::string target :
       {"/api/sound/pbp/900/delete?category=3", "/api/sound/pbp/20/rename/850"}) {
    SCOPED_TRACE(target);
    Reply full = server.Post(target);
    EXPECT_EQ(full.status, 500) << full.body;
    EXPECT_TRUE(full.Has("{\"error\":\"the disk is full: ")) << full.body;
    EXPECT_TRUE(full.Has(" could not be written; nothing was changed\",\"kind\":\"failure\"}"))
        << full.body;
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
}

TEST(Serve, AChangeFromThePageAndAScriptFromAConsoleBothHold) {
  for (int round = 0; round < (UnderWine() ? 1 : 4); ++round) {
    SCOPED_TRACE(round);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    std::string script;
    for (int n = 7100; n < 7130; ++n) script += "-pbp -add snd " + std::to_string(n) + "\n";
    WriteFile(folder.path() / "script.txt", Bytes(script.begin(), script.end()));
    ASSERT_EQ(RunBank(folder.path(), {"compact", "pbp", "--dry-run"}).exitCode, 0);
    Server server(folder.path(), {"--wait", "60"});
    Holder gate(folder.path(), "drevbank.lock");
    ASSERT_TRUE(gate.ok);
    const std::string waiting = "drevbank: drevbank.lock is in use by another program; waiting";
    // Each says once that it waits: the console's run, then the server for the page's change.
    RunningCommand console(folder.path(), BankCommand({"apply", "script.txt", "--wait", "60"}));
    std::string line;
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line.rfind(waiting, 0), 0u) << line;
    Reply reply;
    std::thread page([&] { reply = server.Post("/api/sound/pbp/10/delete?category=1"); });
    std::string said, seen;
    while (said.rfind(waiting, 0) != 0) {
      ASSERT_TRUE(server.process().ReadLine(said)) << seen;
      seen += said + "\n";
    }
    EXPECT_EQ(gate.running.Finish(), 0);
    page.join();
    std::string out;
    while (console.ReadLine(line)) out += line + "\n";
    EXPECT_EQ(console.Finish(), 0) << out;
    EXPECT_EQ(reply.status, 200) << reply.body;
    const std::string listed = RunBank(folder.path(), {"list", "pbp", "--json"}).out;
    EXPECT_EQ(listed.find("\"number\":10,"), std::string::npos) << "the page's delete was lost";
    for (int n = 7100; n < 7130; ++n) {
      EXPECT_NE(listed.find("\"number\":" + std::to_string(n) + ","), std::string::npos)
          << "the script's import of " << n << " was lost";
    }
    const ToolResult verify = RunBank(folder.path(), {"verify"});
    EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
  }
}

TEST(Serve, AnswersOnlyItsOwnPageWithTheTokenAndChangesOnlyByPost) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  Server server(folder.path());
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  const std::string cookie = "Cookie: theme=dark; drevbank_token=" + server.token + "\r\n";
  auto bare = [&](const std::string& method, const std::string& target,
                  const std::string& headers) {
    return method + " " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::string wrongToken(server.token.size(), 'A');
  const Case cases[] = {
      {"no token", bare("GET", "/api/banks", "Host: " + host + "\r\n"), 403},
      {"a wrong token",
       bare("GET", "/api/banks", "Host: " + host + "\r\nX-Drevbank-Token: " + wrongToken + "\r\n"),
       403},
      {"a shorter token",
       bare("GET", "/api/banks",
            "Host: " + host + "\r\nX-Drevbank-Token: " + server.token.substr(1) + "\r\n"),
       403},
      {"the token in the query of an endpoint",
       bare("GET", "/api/banks?token=" + server.token, "Host: " + host + "\r\n"), 403},
      {"the page without the token", bare("GET", "/", "Host: " + host + "\r\n"), 403},
      {"the page's script without the token", bare("GET", "/app.js", "Host: " + host + "\r\n"),
       403},
      {"the page's script with the token in the query",
       bare("GET", "/app.js?token=" + server.token, "Host: " + host + "\r\n"), 403},
      {"the page's style sheet by POST", server.Text("POST", "/style.css"), 405},
      {"a file the page does not have", server.Text("GET", "/drevbank.js"), 404},
      {"the cookie", bare("GET", "/api/banks", "Host: " + host + "\r\n" + cookie), 200},
      {"another host",
       bare("GET", "/api/banks",
            "Host: evil.example:" + std::to_string(server.port) +
                "\r\nX-Drevbank-Token: " + server.token + "\r\n"),
       403},
      {"two Host fields",
       server.Text("GET", "/api/banks", "",
                   "Host: evil.example:" + std::to_string(server.port) + "\r\n"),
       403},
      {"no host", bare("GET", "/api/banks", "X-Drevbank-Token: " + server.token + "\r\n"), 403},
      {"another port",
       bare("GET", "/api/banks", "Host: 127.0.0.1:1\r\nX-Drevbank-Token: " + server.token + "\r\n"),
       403},
      {"localhost",
       bare("GET", "/api/banks",
            "Host: localhost:" + std::to_string(server.port) +
                "\r\nX-Drevbank-Token: " + server.token + "\r\n"),
       200},
      {"a change with the cookie only",
       bare("POST", "/api/sound/pbp/5/delete",
            "Host: " + host + "\r\n" + cookie + "Content-Length: 0\r\n"),
       403},
      {"a change from another origin",
       server.Text("POST", "/api/sound/pbp/5/delete", "", "Origin: http://evil.example\r\n"), 403},
      {"a change by GET", server.Text("GET", "/api/sound/pbp/5/delete"), 405},
      {"undo by GET", server.Text("GET", "/api/undo"), 405},
      {"quit by GET", server.Text("GET", "/api/quit"), 405},
      {"a read by POST", server.Text("POST", "/api/banks"), 405},
      {"a read by DELETE", server.Text("DELETE", "/api/bank/pbp"), 405},
      {"no such endpoint", server.Text("GET", "/api/files"), 404},
      {"a path upwards", server.Text("GET", "/api/sound/pbp/5/../../x"), 400},
      {"an escaped path", server.Text("GET", "/api/bank/%70bp"), 400},
      {"a file name as the bank", server.Text("GET", "/api/bank/pbp.big"), 400},
      {"a body on a read", server.Text("GET", "/api/banks", "12345"), 413},
      {"a body on delete", server.Text("POST", "/api/sound/pbp/5/delete", "12345"), 413},
      {"a WAV over 64 MiB",
       server.Text("POST", "/api/sound/pbp/5/replace", "", "Content-Length: 67108865\r\n"), 413},
      {"a chunked body on a read",
       server.Text("GET", "/api/banks", "", "Transfer-Encoding: chunked\r\n") +
           "5\r\n12345\r\n0\r\n\r\n",
       413},
      {"header fields over 8 KiB",
       server.Text("GET", "/api/banks", "", "X-Filler: " + std::string(9000, 'x') + "\r\n"), 431},
      {"a request line over 8 KiB",
       server.Text("GET", "/api/bank/pbp?category=" + std::string(9000, '1')), 431},
      {"not HTTP", "HELLO\r\n\r\n", 0},
      // A browser says where a request comes from; only the page itself and the address
      // typed or opened are let in, whatever token or cookie comes along.
      {"the page's own read (same-origin)",
       server.Text("GET", "/api/banks", "", "Sec-Fetch-Site: same-origin\r\n"), 200},
      {"a read by a page on another port of this machine (same-site)",
       bare("GET", "/api/banks",
            "Host: " + host + "\r\n" + cookie + "Sec-Fetch-Site: same-site\r\n"),
       403},
      {"a sound loaded by a page elsewhere (cross-site)",
       bare("GET", "/api/sound/pbp/5/1.wav",
            "Host: " + host + "\r\n" + cookie + "Sec-Fetch-Site: cross-site\r\n"),
       403},
      {"a change from another port with the token",
       server.Text("POST", "/api/sound/pbp/5/delete", "", "Sec-Fetch-Site: same-site\r\n"), 403},
      {"the tokened address opened from a link elsewhere",
       bare("GET", "/?token=" + server.token,
            "Host: " + host + "\r\nSec-Fetch-Site: cross-site\r\n"),
       403},
      {"the tokened address typed (none)",
       bare("GET", "/?token=" + server.token, "Host: " + host + "\r\nSec-Fetch-Site: none\r\n"),
       200},
      {"a value no browser sends",
       server.Text("GET", "/api/banks", "", "Sec-Fetch-Site: Same-Origin\r\n"), 403},
      {"the field twice",
       server.Text("GET", "/api/banks", "",
                   "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: same-origin\r\n"),
       403},
  };
  const auto before = Snapshot(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = server.Raw(c.request);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status >= 400) {
      // Every error, those of the server itself (413, 431) too, is the JSON error object.
      EXPECT_EQ(HeaderOf(reply, "Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(reply.body.compare(0, 10, "{\"error\":\""), 0) << reply.body;
      EXPECT_TRUE(reply.Has("\",\"kind\":\"refused\"}")) << reply.body;
    }
  }
  EXPECT_EQ(Snapshot(folder.path()), before) << "no rejected request changed anything";
  EXPECT_EQ(server.Raw(server.Text("GET", "/api/banks", "12345")).body,
            RefusalBody("this request takes no body"));
  EXPECT_EQ(
      server
          .Raw(server.Text("POST", "/api/sound/pbp/5/replace", "", "Content-Length: 67108865\r\n"))
          .body,
      RefusalBody("the request body is over 67108864 bytes (64 MiB)"));

  // The tokened address gives the page and the cookie for what the page asks next.
  Reply page = server.Raw(
      bare("GET", server.address.substr(server.address.find("/?")), "Host: " + host + "\r\n"));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(HeaderOf(page, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(HeaderOf(page, "Set-Cookie"),
            "drevbank_token=" + server.token + "; Path=/; HttpOnly; SameSite=Strict");
  const std::string policy = HeaderOf(page, "Content-Security-Policy");
  EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
  EXPECT_TRUE(page.Has("<!doctype html>"));
  // Script and style only from the page's own files: the policy allows nothing inline, and
  // the page holds no script, style or handler of its own that it would block.
  EXPECT_NE(policy.find("script-src 'self'; style-src 'self';"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
  for (const char* inlined : {"<script>", "<style", " style=", " onclick="}) {
    EXPECT_FALSE(page.Has(inlined)) << inlined;
  }
  struct PageFile {
    std::string target;
    std::string type;
    std::string begins;
  };
  const PageFile files[] = {
      {"/index.html", "text/html; charset=utf-8", "<!doctype html>"},
      {"/app.js", "text/javascript; charset=utf-8", "\"use strict\";"},
      {"/style.css", "text/css; charset=utf-8", ":root {"},
  };
  for (const PageFile& file : files) {
    SCOPED_TRACE(file.target);
    EXPECT_TRUE(page.Has("\"" + file.target + "\"") || file.target == "/index.html");
    // The page's own requests: the cookie it was given, from the page itself.
    Reply reply = server.Raw(bare(
        "GET", file.target, "Host: " + host + "\r\n" + cookie + "Sec-Fetch-Site: same-origin\r\n"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(HeaderOf(reply, "Content-Type"), file.type);
    EXPECT_EQ(HeaderOf(reply, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.body.compare(0, file.begins.size(), file.begins), 0) << reply.body;
  }
  EXPECT_EQ(server.Quit(), 0);
}

TEST(Serve, DropsSlowAndHalfOpenClientsWhileAnsweringOthers) {
  TempFolder folder;
  Game(folder.path(), 2003).Write();
  Server server(folder.path());
  const auto start = Clock::now();
  int silent = Connect(server.port);   // connects and sends nothing
  int trickle = Connect(server.port);  // sends its head a byte a second
  int halfBody = Connect(server.port);
  std::thread slow([&] {
    const std::string head = server.Text("GET", "/api/banks");
    for (char c : head) {
      if (send(trickle, &c, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  // Others are answered meanwhile.
  EXPECT_EQ(server.Get("/api/banks").status, 200);
  EXPECT_EQ(ReadAll(silent), "");
  const auto silentGone = Clock::now() - start;
  EXPECT_EQ(Parse(ReadAll(trickle)).status, 0);
  const auto trickleGone = Clock::now() - start;
  shutdown(trickle, SHUT_RDWR);
  slow.join();
  EXPECT_LT(silentGone, std::chrono::seconds(20));
  EXPECT_LT(trickleGone, std::chrono::seconds(20)) << "a head that never ends is dropped";
  close(silent);
  close(trickle);
  // A body announced and never sent is dropped too (after the body's timeout).
  SendAll(halfBody, server.Text("POST", "/api/sound/pbp/5/replace").substr(0, 200));
  close(halfBody);
  EXPECT_EQ(server.Get("/api/banks").status, 200);
  EXPECT_EQ(server.Quit(), 0);
}

/// Reads one answer of a connection kept open: its head and the body its Content-Length
/// gives.
Reply ReadOne(int fd) {
  std::string all;
  char c;
  while (all.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) all += c;
  Reply reply = Parse(all);
  const std::string length = HeaderOf(reply, "Content-Length");
  if (reply.status == 0 || length.empty()) return reply;
  reply.body.resize(std::stoul(length));
  for (std::size_t got = 0; got < reply.body.size();) {
    const ssize_t n = recv(fd, reply.body.data() + got, reply.body.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return reply;
}

/// Whether the server has closed `fd`, looked at without waiting.
bool ClosedNow(int fd) {
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// Connections that send nothing cannot shut the page out. With 100 idle connections open
// (the server keeps 64), the page's request with the token is answered: each new connection
// took the place of the one that had waited longest and never sent a whole request, while a
// connection the page was answered on, waiting between its requests, kept its place.
TEST(Serve, IdleConnectionsGiveWayToThePage) {
  TempFolder folder;
  Game(folder.path(), 2003).Write();
  Server server(folder.path());
  std::string keepAlive = server.Text("GET", "/api/banks");
  keepAlive.erase(keepAlive.find("Connection: close\r\n"), 19);
  const int page = Connect(server.port);
  SendAll(page, keepAlive);
  EXPECT_EQ(ReadOne(page).status, 200);

  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(Connect(server.port));
  EXPECT_EQ(server.Get("/api/banks").status, 200);
  // 63 places beside the page's; the 37 later ones and the request took the oldest 38.
  for (int i = 0; i < 100; ++i) {
    if (i < 38) {
      EXPECT_EQ(ReadAll(idle[i]), "") << i;  // closed: the read ends at once
    } else {
      EXPECT_FALSE(ClosedNow(idle[i])) << i;
    }
  }
  SendAll(page, keepAlive);
  EXPECT_EQ(ReadOne(page).status, 200) << "the page's own connection was dropped";
  for (int fd : idle) close(fd);
  close(page);
  EXPECT_EQ(server.Quit(), 0);
}

TEST(Serve, MakesOneChangeAtATime) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  Server server(folder.path());
  // Six deletes at once, reads among them: each commits, none is lost.
  const char* targets[] = {"/api/sound/pbp/5/delete",   "/api/sound/pbp/10/delete",
                           "/api/sound/pbp/20/delete",  "/api/sound/pbp/3/delete",
                           "/api/sound/pbp/900/delete", "/api/sound/rink/30/delete"};
  std::vector<std::thread> threads;
  std::vector<int> statuses(6), reads(6);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      statuses[i] = server.Post(targets[i]).status;
      reads[i] = server.Get("/api/bank/pbp").status;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(statuses[i], 200) << targets[i];
    EXPECT_EQ(reads[i], 200);
  }
  Reply list = server.Get("/api/bank/pbp");
  EXPECT_TRUE(list.Has("\"sounds\":[{\"category\":11,\"code\":2816,\"number\":4,")) << list.body;
  EXPECT_EQ(list.body.find("},{"), std::string::npos) << "one sound left: " << list.body;
  EXPECT_EQ(server.Get("/api/bank/rink").body.find("\"number\":30"), std::string::npos);
  EXPECT_EQ(server.Quit(), 0);
}

TEST(Serve, StartsOnlyInAGameFolderAndOnAFreePort) {
  TempFolder empty;
  ToolResult r = RunBank(empty.path(), {"serve", "--no-browser"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");

  TempFolder folder;
  Game(folder.path(), 2001).Write();
  Server first(folder.path());
  r = RunBank(folder.path(), {"serve", "--no-browser", "--port", std::to_string(first.port)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Unable to listen on 127.0.0.1:" + std::to_string(first.port)),
            std::string::npos)
      << r.err;
  // A fixed port, free again once the first server has quit.
  const std::uint16_t port = first.port;
  EXPECT_EQ(first.Quit(), 0);
  RunningCommand second(folder.path(),
                        BankCommand({"serve", "--no-browser", "--port", std::to_string(port)}));
  std::string line;
  ASSERT_TRUE(second.ReadLine(line));
  EXPECT_EQ(line.compare(0, 25 + std::to_string(port).size(),
                         "http://127.0.0.1:" + std::to_string(port) + "/?token="),
            0)
      << line;
  second.Interrupt();  // Ctrl+C
  std::string rest;
  second.ReadUntil("drevbank serve stopped.", rest);
  EXPECT_EQ(second.Finish(), 0) << rest;
}

}  // namespace
