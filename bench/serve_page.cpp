// The local document server alone, for the loopback load benchmark (scripts/bench-served):
// writes a book with a page of about 50 KB and one of 5 MB, serves them and prints where, and
// runs an event loop as the reader's GUI thread does until it is terminated.
//
//     serve-page FOLDER [THREADS]
//
// prints "URL <address of the page>", "FILE <the same page as a plain file>", then
// "BIGURL" and "BIGFILE" for the large page.
#include <csignal>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "library/bookset/bookset.h"
#include "servedbook.h"
#include "library/served/servedfiles.h"
#include "library/served/servedtokens.h"
#include "platform/files.h"
#include "shell/documentserver.h"
#include "shell/guilock.h"

namespace {

volatile std::sig_atomic_t gEnd = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: serve-page FOLDER [THREADS]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  const std::string page = servedbook::Page(50 * 1024), big = servedbook::Page(5 * 1024 * 1024);
  std::string error;
  if (!servedbook::WriteServedBook(folder, error)) {
    std::fprintf(stderr, "cannot write the book: %s\n", error.c_str());
    return 1;
  }
  plat::CreateFolders(folder + "www");
  for (const auto& [name, bytes] : {std::pair{"seite.htm", &page}, std::pair{"gross.htm", &big}})
    if (std::FILE* out = std::fopen((folder + "www/" + name).c_str(), "wb")) {
      std::fwrite(bytes->data(), 1, bytes->size(), out);
      std::fclose(out);
    }

  TBookSet books(folder);
  books.AddBook(folder + "mainbook\\mainbook", "mainbook/mainbook");
  TGuiLock lock;
  TServedBook served;
  served.LoadFile = [&books](const std::string& path) {
    HBArray bytes;
    books.LoadFile("mainbook/mainbook", path, bytes);
    return bytes;
  };
  TDocumentServerLimits limits;
  limits.FirstPort = limits.LastPort = 0;
  if (argc > 2) limits.Threads = static_cast<size_t>(std::stoul(argv[2]));
  TDocumentServer server(served, lock, limits);
  const int32_t port = server.Start();
  if (port <= 0) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  const std::string token = IssueServedToken();
  std::printf("URL %s\nFILE %swww/seite.htm\nBIGURL %s\nBIGFILE %swww/gross.htm\n",
              ServedUrl(port, token, "seite.htm").c_str(), folder.c_str(), ServedUrl(port, token, "gross.htm").c_str(),
              folder.c_str());
  std::fflush(stdout);

  std::signal(SIGTERM, [](int) { gEnd = 1; });
  std::signal(SIGINT, [](int) { gEnd = 1; });
  // A GUI thread that wakes up every 10 ms, taking the lock each time.
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] {
    if (gEnd) QCoreApplication::quit();
  });
  tick.start(10);
  app.exec();
  server.Stop();
  return 0;
}
