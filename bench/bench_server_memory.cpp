// The resident memory of the local document server around large marked pages: a 5 MB page
// asked for with hit words by as many clients at once as the server has request threads, a
// few rounds, as a reader's pages and their searches do. Each request thread builds a marked
// answer of megabytes; the counters are the process's resident megabytes before the large
// answers (the server started, small pages answered) and after them, once the answers are out.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "library/bookset/bookset.h"
#include "servedbook.h"
#include "library/served/servedtokens.h"
#include "platform/system.h"
#include "platform/tempdir.h"
#include "shell/documentserver.h"
#include "shell/guilock.h"

namespace {

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The whole answer's length; 0 when the request failed.
size_t Fetch(int32_t port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t total = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) total += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return total;
}

void BM_ServerMemoryAfterLargeMarkedPages(benchmark::State& state) {
  // As the program does at its start.
  plat::KeepFreedMemory();
  const std::string folder = plat::PrivateTempFolder() + "served-memory/";
  std::string error;
  if (!servedbook::WriteServedBook(folder, error)) {
    state.SkipWithError(("cannot write the book: " + error).c_str());
    return;
  }
  TBookSet books(folder);
  books.AddBook(folder + "mainbook\\mainbook", "mainbook/mainbook");
  static int argc = 1;
  static char name[] = "bench_server_memory";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  TGuiLock lock;
  // No event loop runs here: the GUI thread lets go for good.
  lock.ReleaseByGui();
  TServedBook served;
  served.LoadFile = [&books](const std::string& path) {
    HBArray bytes;
    books.LoadFile("mainbook/mainbook", path, bytes);
    return bytes;
  };
  served.MarkSettings = [](TColor& text, TColor& background, TMarkHtmlRules&) {
    text = 0x000000;
    background = 0x00FFFF;
    return true;
  };
  TDocumentServerLimits limits;
  limits.FirstPort = limits.LastPort = 0;
  TDocumentServer server(served, lock, limits);
  const int32_t port = server.Start();
  if (port <= 0) {
    state.SkipWithError("cannot start the server");
    return;
  }
  const std::string token = IssueServedToken();
  const std::string prefix = "/" + token + "/mainbook/mainbook/";
  // Clients at once: a request thread each.
  const size_t clients = 16;
  std::atomic<size_t> answered{0};
  auto round = [&](const std::string& target) {
    answered = 0;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients; ++i) threads.emplace_back([&] { answered += Fetch(port, target); });
    for (std::thread& thread : threads) thread.join();
  };
  for (int i = 0; i < 3; ++i) round(prefix + "seite.htm?Haus^Garten");
  const double before = ResidentMB();
  double after = before;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) round(prefix + "gross.htm?Haus^Garten");
    // The threads have put their answers out and wait for the next request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = ResidentMB();
  }

  server.Stop();
  state.counters["rss_MB_before"] = before;
  state.counters["rss_MB_after"] = after;
  // Of the last round, all clients together: the marked pages did go out.
  state.counters["answers_MB"] = static_cast<double>(answered.load()) / (1 << 20);
}
BENCHMARK(BM_ServerMemoryAfterLargeMarkedPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
