// The local document server on the loopback interface: served pages fetched with curl, a
// table of hostile requests, slow clients, connections held by another process, ranges,
// what the log shows of a request, the ports it takes and its stop.
#include "shell/documentserver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/served/htmlmarking.h"
#include "library/served/servedfiles.h"
#include "library/served/servedtokens.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "shell/guilock.h"
#include "shell/mainwindow.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

constexpr char kPage[] =
    "<html><head><title>Haus</title></head><body><p>Das Haus am See.</p>\r\n<p>Ein Garten, ein haus.</p></body></html>";
constexpr char kPdf[] = "%PDF-1.4\n% not a real one\n";
constexpr char kPositions[] = "Haus\t12\t3\r\ngarten\t40\t1\r\n haus \t7\t5\r\nsee\t2\t2\r\n";
constexpr TColor kText = 0x0000FF, kBackground = 0x00FFFF;

TDocumentModel Doc(const std::string& name, const std::string& text) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray(text.begin(), text.end());
  return document;
}

// A main book with a page, a PDF with its word positions and a picture in a folder.
struct Book {
  std::string root;
  std::unique_ptr<TBookSet> set;
  explicit Book(const std::string& name) {
    TBookModel main;
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Hauptbuch";
    main.documents = {Doc("seite.htm", kPage), Doc("plan.pdf", kPdf), Doc("plan_7q7idxWords.idc", kPositions),
                      Doc("bilder\\bild 1.gif", "GIF89a"), Doc("%2e%2e", "literal name")};
    main.contents = {ContentsEntry("Seite", "seite.htm"), ContentsEntry("Plan", "plan.pdf")};
    TPublicationModel model;
    model.books = {main};
    root = quilltest::SubFolder(name);
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    set = std::make_unique<TBookSet>(root);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
};

// Runs work on a thread of its own while this (the GUI) thread keeps its event loop going,
// as the reader does while viewers fetch pages. ticks counts a 10 ms timer meanwhile.
template <class Work>
auto WhileReaderRuns(Work work, int* ticks = nullptr) {
  auto result = std::async(std::launch::async, std::move(work));
  QTimer timer;
  int count = 0;
  QEventLoop loop;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++count;
    if (result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) loop.quit();
  });
  timer.start(10);
  loop.exec();
  if (ticks) *ticks = count;
  return result.get();
}

int Connect(int port, const char* address = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address, &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

// Everything the server answers until it closes (or 10 s pass).
std::string ReadAll(int fd) {
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  return answer;
}

std::string Exchange(int port, const std::string& request) {
  const int fd = Connect(port);
  if (fd < 0) return "no connection";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = ReadAll(fd);
  ::close(fd);
  return answer;
}

// Another local process that keeps count connections to the port open, each one the server
// ends opened again at once; slow ones send a byte of an endless request line every 200 ms.
// It holds them from the constructor until the destructor.
class ConnectionHolder {
 public:
  ConnectionHolder(int port, size_t count, bool slow) : polls_(count + 1) {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      // Only calls that are safe after a fork of a program with threads.
      ::close(ready[0]);
      ::close(stop[1]);
      for (size_t i = 0; i < count; ++i) polls_[i] = {Open(port), POLLIN, 0};
      polls_[count] = {stop[0], POLLIN, 0};
      (void)!::write(ready[1], "r", 1);
      for (size_t round = 0;; ++round) {
        if (::poll(polls_.data(), polls_.size(), 200) < 0) continue;
        if (polls_[count].revents != 0) ::_exit(0);
        for (size_t i = 0; i < count; ++i) {
          char byte;
          if (polls_[i].revents != 0 && ::recv(polls_[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
            ::close(polls_[i].fd);
            polls_[i].fd = Open(port);
          }
              if (slow) ::send(polls_[i].fd, &"GET /a"[std::min<size_t>(round, 5)], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    pollfd wait{ready[0], POLLIN, 0};
    char byte;
    held_ = child_ > 0 && ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~ConnectionHolder() {
    if (stop_ >= 0) ::close(stop_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool Held() const { return held_; }

 private:
  static int Open(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
  }
  std::vector<pollfd> polls_;
  pid_t child_ = -1;
  int stop_ = -1;
  bool held_ = false;
};

// "200", "403", ... or "closed" when the server hung up without an answer.
std::string Status(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return answer.empty() ? "closed" : answer.substr(0, 40);
  return answer.substr(9, 3);
}

struct ServerFixture : ::testing::Test {
  std::unique_ptr<Book> book;
  TGuiLock lock;
  std::mutex mutex;
  std::vector<int32_t> marked;
  std::vector<std::string> served;
  std::unique_ptr<TDocumentServer> server;
  std::atomic<int> loads{0};
  int32_t port = 0;
  std::string token = IssueServedToken();

  // The book's files and mark colours; the files served are noted in servedInto.
  TServedBook ServedBook(std::vector<std::string>& servedInto) {
    TServedBook served;
    served.LoadFile = [this](const std::string& path) {
      ++loads;
      HBArray bytes;
      book->set->LoadFile("mainbook/mainbook", path, bytes);
      return bytes;
    };
    served.MarkSettings = [](TColor& text, TColor& background, TMarkHtmlRules&) {
      text = kText;
      background = kBackground;
      return true;
    };
    served.FileServed = [this, &servedInto](const std::string& path) {
      std::lock_guard guard(mutex);
      servedInto.push_back(path);
    };
    return served;
  }
  void Start(TDocumentServerLimits limits = {}, const std::string& name = "book") {
    book = std::make_unique<Book>(name);
    TServedBook served = ServedBook(this->served);
    served.PageMarked = [this](int32_t count) {
      std::lock_guard guard(mutex);
      marked.push_back(count);
    };
    if (limits.FirstPort == 80) limits.FirstPort = limits.LastPort = 0;  // tests take a system port
    server = std::make_unique<TDocumentServer>(std::move(served), lock, limits);
    port = server->Start();
    ASSERT_GT(port, 0);
  }
  std::string Get(const std::string& target, const std::string& host = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
           "\r\nConnection: close\r\n\r\n";
  }
  std::string Path(const std::string& rest) { return "/" + token + "/mainbook/mainbook/" + rest; }
};

std::string Curl(const std::string& arguments, int* code) {
  return quilltest::RunCommand("curl --silent --show-error --max-time 10 " + arguments, code);
}

}  // namespace

TEST(DocumentServer, BookPathsAreDecodedOnceAndStayInsideTheBook) {
  struct Case {
    const char* raw;
    const char* path;  // empty: refused
  } cases[] = {
      {"mainbook/mainbook/seite.htm", "seite.htm"},
      {"MainBook/MAINBOOK/bilder/bild%201.gif", "bilder\\bild 1.gif"},
      {"mainbook/mainbook/%252e%252e", "%2e%2e"},  // one decoding only: a name, not a step up
      {"mainbook/mainbook/gr%FCn.htm", "gr\xFCn.htm"},
      {"mainbook/mainbook/../x", ""},
      {"mainbook/mainbook/a/../../x", ""},
      {"mainbook/mainbook/%2e%2e/x", ""},
      {"mainbook/mainbook/%2E%2e%2Fx", ""},
      {"mainbook/mainbook/..%5cx", ""},
      {"mainbook/mainbook/./x", ""},
      {"mainbook/mainbook//etc/passwd", ""},
      {"mainbook/mainbook/%2fetc%2fpasswd", ""},
      {"mainbook/mainbook/C:%5cx", ""},
      {"mainbook/mainbook/c:/x", ""},
      {"mainbook/mainbook/x%00.htm", ""},
      {"mainbook/mainbook/x%0d%0a.htm", ""},
      {"mainbook/mainbook/x%zz", ""},
      {"mainbook/mainbook/x%4", ""},
      {"mainbook/mainbook/", ""},
      {"mainbook/mainbook/dir/", ""},
      {"other/mainbook/mainbook/seite.htm", ""},  // the book must come first
  };
  for (const Case& c : cases) EXPECT_EQ(ServedBookPath(c.raw), c.path) << c.raw;

  EXPECT_EQ(RedactServedTarget("/0123abc/mainbook/mainbook/a.htm?x"), "/<token>/mainbook/mainbook/a.htm?x");
  EXPECT_EQ(RedactServedTarget("/0123abc"), "/<token>");
  EXPECT_EQ(RedactServedTarget("/0123abc?q"), "/<token>?q");
}

TEST(DocumentServer, HighlightAnswerKeepsBytesWithoutWordsOrPositions) {
  HBArray none;
  BuildPdfHighlightAnswer(none, "haus");
  EXPECT_TRUE(none.empty());
  HBArray positions(kPositions, kPositions + sizeof kPositions - 1);
  const HBArray before = positions;
  BuildPdfHighlightAnswer(positions, "");
  EXPECT_EQ(positions, before);
  BuildPdfHighlightAnswer(positions, "dach");
  EXPECT_EQ(std::string(positions.begin(), positions.end()),
            "<XML>\r\n<Body units=characters>\r\n<Highlight>\r\n</Highlight>\r\n</Body>\r\n</XML>\r\n");
}

TEST_F(ServerFixture, CurlFetchesMarkedPagesAndPdfHighlightAnswers) {
  if (!quilltest::HaveProgram("curl")) GTEST_SKIP() << "curl is not installed; the served files are not fetched";
  Start();
  // The book set builds the addresses, with the server's port.
  TTools tools;
  tools.FRunAsWebserver = true;
  tools.FOptions.SetValue(Opt::RUNASWEBSERVER, "1");
  GlobalTools = &tools;
  book->set->OnGetServerPort = [this](TBookSet&, int32_t& p, const std::string&) { p = server->Port(); };
  HBArray data = {1};
  const std::string page = book->set->GetExternalDocument(data, "mainbook/mainbook", "seite.htm", GetTempDir());
  data = {1};
  const std::string pdf = book->set->GetExternalDocument(data, "mainbook/mainbook", "plan.pdf?haus^garten", GetTempDir());
  GlobalTools = nullptr;
  ASSERT_FALSE(page.empty());
  ASSERT_NE(pdf.find("#xml="), std::string::npos) << pdf;

  quilltest::LogCapture log;
  const std::string folder = quilltest::SubFolder("curl");
  int code = -1;
  // The embedded browser adds the search words.
  WhileReaderRuns([&] {
    return Curl("-D '" + folder + "page.head' -o '" + folder + "page' '" + page + "?haus%5Egarten'", &code);
  });
  ASSERT_EQ(code, 0);
  const std::string head = quilltest::ReadFile(folder + "page.head");
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Type: text/html"), std::string::npos) << head;
  const std::string markedPage = quilltest::ReadFile(folder + "page");
  const std::string span = MarkHtmlSpanStart(kBackground, kText);
  EXPECT_NE(markedPage.find(MarkHtmlAnchor(1) + span + "Haus" + MarkHtmlSpanEnd), std::string::npos) << markedPage;
  EXPECT_NE(markedPage.find(MarkHtmlAnchor(3)), std::string::npos) << markedPage;
  EXPECT_EQ(markedPage.find(MarkHtmlAnchor(4)), std::string::npos) << markedPage;
  EXPECT_NE(markedPage.find("<title>Haus</title>"), std::string::npos);  // only the body is marked
  {
    std::lock_guard guard(mutex);
    EXPECT_EQ(marked, std::vector<int32_t>{3});
    EXPECT_EQ(served, std::vector<std::string>{"seite.htm"});
  }

  // Without words the page comes as the book holds it, and no marks are reported.
  const std::string plain = WhileReaderRuns([&] { return Curl("'" + page + "'", &code); });
  EXPECT_EQ(plain, kPage);

  const std::string pdfUrl = pdf.substr(0, pdf.find('#'));
  const std::string highlightUrl = pdf.substr(pdf.find("#xml=") + 5);
  WhileReaderRuns([&] { return Curl("-D '" + folder + "pdf.head' -o '" + folder + "pdf' '" + pdfUrl + "'", &code); });
  EXPECT_EQ(quilltest::ReadFile(folder + "pdf"), kPdf);
  EXPECT_NE(quilltest::ReadFile(folder + "pdf.head").find("Content-Type: application/pdf"), std::string::npos);
  const std::string highlight = WhileReaderRuns([&] { return Curl("'" + highlightUrl + "'", &code); });
  EXPECT_EQ(highlight,
            "<XML>\r\n<Body units=characters>\r\n<Highlight>\r\n"
            "<loc pg=3 pos=12 len=1>\r\n<loc pg=5 pos=7 len=1>\r\n<loc pg=1 pos=40 len=1>\r\n"
            "</Highlight>\r\n</Body>\r\n</XML>\r\n");

  // HEAD answers the headers alone.
  const std::string headOnly = WhileReaderRuns([&] { return Curl("-I '" + pdfUrl + "'", &code); });
  EXPECT_EQ(headOnly.rfind("HTTP/1.1 200", 0), 0u) << headOnly;

  // The access token stays out of the log.
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(ServerFixture, HostileRequestsAreRefusedWhileTheReaderRuns) {
  Start();
  quilltest::LogCapture log;
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string other = "0123456789abcdef0123456789abcdef";
  const std::string big(20000, 'x');
  struct Case {
    std::string name;
    std::string request;
    std::string status;  // "200", "403", ... or "closed"; "not 200" for any refusal
  } cases[] = {
      {"valid", Get(Path("seite.htm")), "200"},
      {"localhost", Get(Path("seite.htm"), "LocalHost:" + std::to_string(port)), "200"},
      {"wrong token", Get("/" + other + "/mainbook/mainbook/seite.htm"), "403"},
      {"token cut", Get("/" + token.substr(0, 31) + "/mainbook/mainbook/seite.htm"), "403"},
      {"no token", Get("/mainbook/mainbook/seite.htm"), "403"},
      {"token only", Get("/" + token), "403"},
      {"wrong Host", Get(Path("seite.htm"), "quillarium.example:" + std::to_string(port)), "403"},
      {"Host without port", Get(Path("seite.htm"), "127.0.0.1"), "403"},
      {"Host with other port", Get(Path("seite.htm"), "127.0.0.1:1"), "403"},
      {"no Host", "GET " + Path("seite.htm") + " HTTP/1.1\r\nConnection: close\r\n\r\n", "403"},
      {"two Hosts", "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + self + "\r\nHost: evil\r\nConnection: close\r\n\r\n", "403"},
      {"..", Get(Path("../../../../etc/passwd")), "404"},
      {"%2e%2e", Get(Path("%2e%2e/%2e%2e/%2e%2e/etc/passwd")), "404"},
      {"%252e%252e", Get(Path("%252e%252e/%252e%252e/etc/passwd")), "404"},
      {"..%5c", Get(Path("..%5c..%5cetc%5cpasswd")), "404"},
      {"absolute path", Get(Path("/etc/passwd")), "404"},
      {"encoded absolute path", Get(Path("%2fetc%2fpasswd")), "404"},
      {"drive path", Get(Path("C:%5cWindows%5cwin.ini")), "404"},
      {"absolute address", Get("http://" + self + Path("seite.htm")), "404"},
      {"NUL", Get(Path("seite.htm%00.gif")), "404"},
      {"book later in the path", Get("/" + token + "/x/mainbook/mainbook/seite.htm"), "404"},
      {"missing file", Get(Path("fehlt.htm")), "404"},
      {"POST", "POST " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + self + "\r\nConnection: close\r\nContent-Length: 4\r\n\r\nabcd", "405"},
      {"PUT", "PUT " + Path("neu.htm") + " HTTP/1.1\r\nHost: " + self + "\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", "405"},
      {"DELETE", "DELETE " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + self + "\r\nConnection: close\r\n\r\n", "405"},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\nHost: " + self + "\r\nConnection: close\r\n\r\n", "405"},
      {"oversized header line", "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + self + "\r\nX-Big: " + big +
                                    "\r\n\r\n", "not 200"},
      {"oversized target", Get(Path(big)), "not 200"},
  };
  // Header after header, each within the line limit: the server hangs up long before the
  // client is through.
  const auto flood = [&] {
    const int fd = Connect(port);
    std::string start = "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + self + "\r\n";
    size_t sent = 0;
    if (::send(fd, start.data(), start.size(), MSG_NOSIGNAL) < 0) return sent;
    const std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
    std::string chunk;
    for (int i = 0; i < 64; ++i) chunk += line;
    while (sent < (size_t{256} << 20)) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::close(fd);
    return sent;
  };
  int ticks = 0;
  const auto answers = WhileReaderRuns(
      [&] {
        std::vector<std::string> statuses;
        for (const Case& c : cases) statuses.push_back(Status(Exchange(port, c.request)));
        statuses.push_back(std::to_string(flood()));
        return statuses;
      },
      &ticks);
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].status == "not 200")
      EXPECT_NE(answers[i], "200") << cases[i].name;
    else
      EXPECT_EQ(answers[i], cases[i].status) << cases[i].name;
  }
  EXPECT_LT(std::stoull(answers.back()), size_t{256} << 20) << "header flood";
  EXPECT_GT(ticks, 0);
  {
    std::lock_guard guard(mutex);
    EXPECT_EQ(served, (std::vector<std::string>{"seite.htm", "seite.htm"}));  // the two valid ones only
  }
  // Only the one with the token and nothing after it shows this on screen; the ones without
  // the token are logged to the files alone (RequestsWithoutTheTokenPutNothingOnScreen).
  bool wrongSession = false;
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    wrongSession = wrongSession || line.find("Request not allowed, wrong Session-ID") != std::string::npos;
  }
  EXPECT_TRUE(wrongSession);
}

// Another local process that opens count connections, sends each the request many times
// over and never reads an answer; it holds them from the constructor until the destructor.
class NeverReadingClients {
 public:
  NeverReadingClients(int port, int count, const std::string& request) {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
    std::string requests;
    for (int i = 0; i < 50; ++i) requests += request;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
          (void)!::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      (void)!::write(ready[1], "r", 1);
      pollfd wait{stop[0], POLLIN, 0};
      while (::poll(&wait, 1, -1) < 0) {}
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    pollfd wait{ready[0], POLLIN, 0};
    char byte;
    sent_ = child_ > 0 && ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~NeverReadingClients() {
    if (stop_ >= 0) ::close(stop_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool Sent() const { return sent_; }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  bool sent_ = false;
};

// Any local program could put its own text on the status line with a request that lacks the
// token, and a hundred of them kept the GUI thread painting it: what such a request sent is
// written to the log files alone, after its token was checked.
TEST_F(ServerFixture, RequestsWithoutTheTokenPutNothingOnScreen) {
  if (!quilltest::HaveProgram("curl")) GTEST_SKIP() << "curl is not installed";
  Start();
  const std::string folder = quilltest::SubFolder("strangers");
  InitLogFiles(folder + "server.log", true);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string notice = "Ihre-Lizenz-ist-abgelaufen!-Rufen-Sie-0900-an";
  const struct {
    const char* name;
    std::string arguments;
  } strangers[] = {
      {"no slash before the text", "--request-target 'Bitte/" + notice + "' '" + base + "/'"},
      {"text in place of the token", "'" + base + "/Bitte/" + notice + "'"},
      {"text as the book path", "'" + base + "/" + std::string(32, '0') + "/mainbook/mainbook/" + notice + "'"},
      {"wrong method", "-X DELETE '" + base + "/Bitte/" + notice + "'"},
      {"wrong host", "-H 'Host: " + notice + "' '" + base + "/Bitte/x'"},
  };
  quilltest::LogCapture screen;
  int code = -1;
  for (const auto& c : strangers) {
    const std::string status =
        WhileReaderRuns([&] { return Curl("-o /dev/null -w '%{http_code}' " + c.arguments, &code); });
    EXPECT_NE(status, "200") << c.name;
    EXPECT_NE(status, "000") << c.name;
  }
  // A hundred more that never read their answers, from another process: a valid request
  // still comes at once.
  NeverReadingClients clients(port, 100, "GET /Bitte/" + notice + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                             std::to_string(port) + "\r\n\r\n");
  ASSERT_TRUE(clients.Sent());
  const auto [status, waited] = WhileReaderRuns([&] {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Status(Exchange(port, Get(Path("seite.htm"))));
    return std::make_pair(answer, std::chrono::steady_clock::now() - start);
  });
  EXPECT_EQ(status, "200");
  EXPECT_LT(waited, std::chrono::seconds(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(screen.Lines(), std::vector<std::string>{});
  // With the token its errors show as before.
  WhileReaderRuns([&] { return Exchange(port, Get(Path("fehlt.htm"))); });
  QCoreApplication::processEvents();
  ASSERT_EQ(screen.Lines().size(), 1u);
  EXPECT_NE(screen.Lines()[0].find("HTTP-Request: File not found:"), std::string::npos) << screen.Lines()[0];
  CloseLogFiles();
  ResetLogStateForTests();
  const std::string log = quilltest::ReadFile(folder + "server_ERROR.log");
  EXPECT_NE(log.find("Request not allowed, wrong Session-ID"), std::string::npos) << log.substr(0, 500);
  EXPECT_EQ(log.find("Lizenz"), std::string::npos) << log.substr(0, 500);
}

// A word repeated in the address, by the reader's own web view or another program, used to
// wrap every hit once more per repeat: the answer grew by megabytes.
TEST_F(ServerFixture, AWordRepeatedInTheAddressMarksThePageOnce) {
  if (!quilltest::HaveProgram("curl")) GTEST_SKIP() << "curl is not installed";
  Start();
  std::string repeated = "haus", mixed = "haus";
  for (int i = 0; i < 400; ++i) {
    repeated += "^haus";
    mixed += i % 2 ? "^HAUS" : "^%20haus";
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const auto fetch = [&](const std::string& rest) {
    int code = -1;
    std::string body = WhileReaderRuns([&] { return Curl("'" + base + Path(rest) + "'", &code); });
    EXPECT_EQ(code, 0) << rest.substr(0, 40);
    return body;
  };
  const std::string once = fetch("seite.htm?haus");
  ASSERT_NE(once.find(MarkHtmlAnchor(2)), std::string::npos) << once;
  EXPECT_EQ(fetch("seite.htm?" + repeated), once);
  EXPECT_EQ(fetch("seite.htm?" + mixed), once);
  // The highlight answer lists each place once too.
  EXPECT_EQ(fetch("plan_7q7idxWords.idc?" + repeated), fetch("plan_7q7idxWords.idc?haus"));
}

TEST_F(ServerFixture, LoadedFilesAreKeptForTheirTimeOnly) {
  for (const int keep : {60000, 0}) {
    TDocumentServerLimits limits;
    limits.KeepTime = std::chrono::milliseconds(keep);
    Start(limits, "kept" + std::to_string(keep));
    loads = 0;
    const auto statuses = WhileReaderRuns([&] {
      std::string all;
      for (int i = 0; i < 3; ++i) all += Status(Exchange(port, Get(Path("seite.htm")))) + " ";
      return all + Status(Exchange(port, Get(Path("fehlt.htm"))));
    });
    EXPECT_EQ(statuses, "200 200 200 404");
    // A file that is not there is asked for every time.
    EXPECT_EQ(loads.load(), keep > 0 ? 2 : 4) << keep;
    server->Stop();
  }
}

TEST_F(ServerFixture, RequestsThatMissAFileTogetherLoadItOnce) {
  TDocumentServerLimits limits;
  limits.Threads = 6;
  Start(limits);
  loads = 0;
  // The reader is busy (it holds the lock): the requests all miss the file and wait for it.
  std::vector<std::future<std::string>> asked;
  for (int i = 0; i < 6; ++i)
    asked.push_back(std::async(std::launch::async, [&] { return Status(Exchange(port, Get(Path("seite.htm")))); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string statuses = WhileReaderRuns([&] {
    std::string all;
    for (auto& answer : asked) all += answer.get() + " ";
    return all;
  });
  EXPECT_EQ(statuses, "200 200 200 200 200 200 ");
  // Before, each loaded it again: a large page stalled every request behind the loads.
  EXPECT_EQ(loads.load(), 1);
}

TEST_F(ServerFixture, SlowClientsAreCutOffAndTheReaderStaysResponsive) {
  TDocumentServerLimits limits;
  limits.Threads = 3;
  limits.ReadTimeout = std::chrono::milliseconds(400);
  limits.RequestTime = std::chrono::milliseconds(1500);
  Start(limits);
  const std::string valid = Get(Path("seite.htm"));
  int ticks = 0;
  const auto outcome = WhileReaderRuns(
      [&] {
        // More silent connections than request threads, and two that trickle a byte at a
        // time fast enough to beat the read time-out.
        std::vector<int> silent, trickling;
        for (int i = 0; i < 5; ++i) silent.push_back(Connect(port));
        for (int i = 0; i < 2; ++i) trickling.push_back(Connect(port));
        const auto start = std::chrono::steady_clock::now();
        size_t sent = 0;
        bool trickleCut = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(6) && !trickleCut) {
          for (int fd : trickling)
            if (::send(fd, &valid[sent % 20], 1, MSG_NOSIGNAL) < 0) trickleCut = true;
          ++sent;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string closed;
        for (int fd : silent) {
          closed += Status(ReadAll(fd)) == "closed" ? "c" : "a";
          ::close(fd);
        }
        for (int fd : trickling) ::close(fd);
        // Afterwards the server answers as before.
        return std::make_pair(closed + (trickleCut ? "T" : "t"), Status(Exchange(port, valid)));
      },
      &ticks);
  EXPECT_EQ(outcome.first, "cccccT");
  EXPECT_EQ(outcome.second, "200");
  EXPECT_GT(ticks, 20);  // the event loop ran all along
}

TEST_F(ServerFixture, ConnectionsHeldByAnotherProcessDelayNoRequest) {
  struct Case {
    const char* name;
    bool slow;
    size_t kept;  // the server's limit of open connections
  } cases[] = {
      {"idle", false, TDocumentServerLimits{}.Connections},
      {"slow", true, TDocumentServerLimits{}.Connections},
      {"idle beyond the limit", false, 600},
      {"slow beyond the limit", true, 600},
  };
  for (const Case& c : cases) {
    TDocumentServerLimits limits;
    limits.Connections = c.kept;
    Start(limits, std::string("held ") + c.name);
    ConnectionHolder holder(port, 1000, c.slow);
    ASSERT_TRUE(holder.Held()) << c.name;
    const auto [statuses, longest] = WhileReaderRuns([&] {
      std::string all;
      auto longest = std::chrono::steady_clock::duration::zero();
      for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        all += Status(Exchange(port, Get(Path("seite.htm")))) + " ";
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      return std::make_pair(all, longest);
    });
    EXPECT_EQ(statuses, "200 200 200 200 200 ") << c.name;
    // Before, the requests waited 10 to 20 s; the bench (scripts/bench-served) has the figure.
    EXPECT_LT(longest, std::chrono::seconds(2)) << c.name;
    server->Stop();
  }
}

// One answer of a connection kept open, read up to the end its Content-Length gives; empty
// when the server closed or 10 s passed.
std::string ReadOneAnswer(int fd, std::string& buffered) {
  char buffer[4096];
  while (true) {
    const size_t end = buffered.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t at = buffered.find("Content-Length: ");
      const size_t body = at < end ? std::stoul(buffered.substr(at + 16)) : 0;
      if (buffered.size() >= end + 4 + body) {
        std::string answer = buffered.substr(0, end + 4 + body);
        buffered.erase(0, end + 4 + body);
        return answer;
      }
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    buffered.append(buffer, static_cast<size_t>(n));
  }
}

TEST_F(ServerFixture, AClientAskingAgainAtOnceKeepsNoRequestThreadFromTheOthers) {
  TDocumentServerLimits limits;
  limits.Threads = 1;
  Start(limits);
  const std::string keptOpen = "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  const auto [status, passed] = WhileReaderRuns([&] {
    // One client asks again the moment each answer is in, over one connection; enough
    // requests that a loaded machine's slow connect still leaves most of them after it.
    constexpr int kRequests = 1000;
    std::atomic<int> answered{0};
    std::atomic<bool> enough{false};
    std::thread eager([&] {
      const int fd = Connect(port);
      std::string buffered;
      for (int i = 0; i < kRequests && !enough; ++i) {
        ::send(fd, keptOpen.data(), keptOpen.size(), MSG_NOSIGNAL);
        if (Status(ReadOneAnswer(fd, buffered)) != "200") break;
        ++answered;
      }
      ::close(fd);
    });
    while (answered < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Another asks once meanwhile: it is answered after a few turns of the first (until the
    // server has read its request), not after all the first one's requests.
    const int before = answered;
    const std::string other = Status(Exchange(port, Get(Path("seite.htm"))));
    const int passed = answered - before;
    enough = true;
    eager.join();
    return std::make_pair(other, passed);
  });
  EXPECT_EQ(status, "200");
  EXPECT_LT(passed, 300);
}

// One answer's parts: status, headers (with their line ends) and body.
struct Answer {
  std::string status, head, body;
  explicit Answer(const std::string& answer) : status(Status(answer)) {
    const size_t end = answer.find("\r\n\r\n");
    head = answer.substr(0, end == std::string::npos ? end : end + 2);
    body = end == std::string::npos ? std::string() : answer.substr(end + 4);
  }
};

TEST_F(ServerFixture, RepeatedAndOverlappingRangesSendNoByteTwice) {
  Start();
  const std::string page = kPage;
  const std::string size = std::to_string(page.size());
  const std::string last = std::to_string(page.size() - 1);
  std::string repeated = "0-";
  for (int i = 0; i < 9; ++i) repeated += ",0-";
  struct Case {
    std::string name, ranges, status;
    std::string contentRange;  // empty: none; "multipart": several parts
    std::string body;
  } cases[] = {
      {"ten times the whole page", repeated, "206", "bytes 0-" + last + "/" + size, page},
      {"overlapping", "0-9,5-14", "206", "bytes 0-14/" + size, page.substr(0, 15)},
      {"touching, out of order", "5-9,0-4", "206", "bytes 0-9/" + size, page.substr(0, 10)},
      {"contained", "0-20,3-4,-3", "206", "multipart", ""},
      {"the last bytes", "-5", "206", "bytes " + std::to_string(page.size() - 5) + "-" + last + "/" + size,
       page.substr(page.size() - 5)},
      {"open end", "100-", "206", "bytes 100-" + last + "/" + size, page.substr(100)},
      {"end beyond the page", "0-100000", "206", "bytes 0-" + last + "/" + size, page},
      {"two apart", "0-1,10-11", "206", "multipart", ""},
      {"more than four apart", "0-0,2-2,4-4,6-6,8-8", "200", "", page},
      {"beyond the page", "100000-", "416", "bytes */" + size, ""},
      {"backwards", "5-2", "416", "", ""},
      // The list syntax of the standard: blanks around the commas, empty elements.
      {"blanks around commas", "0-4 , 5-9", "206", "bytes 0-9/" + size, page.substr(0, 10)},
      {"empty elements", ",0-4,,\t5-9,", "206", "bytes 0-9/" + size, page.substr(0, 10)},
      // Ranges that cannot be read are ignored: the whole page.
      {"a number too large", "0-99999999999999999999", "200", "", page},
      {"a suffix too large", "-99999999999999999999", "200", "", page},
      {"no numbers", "a-b", "200", "", page},
      {"no dash", "5", "200", "", page},
  };
  const auto answers = WhileReaderRuns([&] {
    std::vector<std::string> all;
    for (const Case& c : cases) {
      const std::string request = "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                  "\r\nRange: bytes=" + c.ranges + "\r\nConnection: close\r\n\r\n";
      all.push_back(Exchange(port, request));
    }
    return all;
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Answer answer(answers[i]);
    EXPECT_EQ(answer.status, c.status) << c.name;
    if (c.contentRange == "multipart") {
      EXPECT_NE(answer.head.find("multipart/byteranges"), std::string::npos) << c.name;
      EXPECT_LT(answer.body.size(), page.size() + 400) << c.name;
    } else {
      if (!c.contentRange.empty())
        EXPECT_NE(answer.head.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos) << c.name << answer.head;
      EXPECT_EQ(answer.body, c.body) << c.name;
    }
  }
  // Another unit, no "=", a Range given twice: ignored, so the whole page; the unit and the
  // field's name in any case.
  const struct {
    const char* lines;
    const char* status;
    std::string body;
  } headers[] = {
      {"Range: pages=1-2", "200", page},
      {"Range: bytes 0-4", "200", page},
      {"Range: bytes=0-4\r\nRange: bytes=5-9", "200", page},
      {"range:BYTES=0-4", "206", page.substr(0, 5)},
      {"RANGE:  bytes=0-4  ", "206", page.substr(0, 5)},
  };
  for (const auto& h : headers) {
    const Answer answer(WhileReaderRuns([&] {
      return Exchange(port, "GET " + Path("seite.htm") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\n" + h.lines + "\r\nConnection: close\r\n\r\n");
    }));
    EXPECT_EQ(answer.status, h.status) << h.lines;
    EXPECT_EQ(answer.body, h.body) << h.lines;
  }
  // A range of a built answer that could be compressed: the bytes of the marked page the
  // Content-Range counts, never a compressed piece.
  const auto marked10 = [&](const std::string& more) {
    return Answer(WhileReaderRuns([&] {
      return Exchange(port, "GET " + Path("seite.htm") + "?haus HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\n" + more + "Connection: close\r\n\r\n");
    }));
  };
  const Answer whole = marked10("");
  ASSERT_EQ(whole.status, "200");
  const Answer piece = marked10("Accept-Encoding: gzip, deflate, br\r\nRange: bytes=0-9\r\n");
  EXPECT_EQ(piece.status, "206");
  EXPECT_EQ(piece.head.find("Content-Encoding"), std::string::npos) << piece.head;
  EXPECT_NE(piece.head.find("Content-Range: bytes 0-9/" + std::to_string(whole.body.size()) + "\r\n"),
            std::string::npos) << piece.head;
  EXPECT_EQ(piece.body, whole.body.substr(0, 10));
  // A marked page is cut after marking.
  const std::string marked = WhileReaderRuns([&] {
    return Exchange(port, "GET " + Path("seite.htm") + "?haus HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nRange: bytes=-7,-3\r\nConnection: close\r\n\r\n");
  });
  EXPECT_EQ(Answer(marked).status, "206");
  EXPECT_EQ(Answer(marked).body, "</html>");
}

// A plain GET or HEAD of a kept file is answered past cpp-httplib. A server that keeps nothing
// answers every request through cpp-httplib: the two send the same bytes, log the same lines
// and report the same files, for what they answer and for what they refuse.
TEST_F(ServerFixture, KeptFilesAnswerAsCppHttplibDoes) {
  TDocumentServerLimits limits;
  limits.KeepTime = std::chrono::minutes(10);
  limits.KeepAliveRequests = 3;
  Start(limits, "kept answers");
  TDocumentServerLimits loading = limits;
  loading.KeepTime = std::chrono::milliseconds(0);
  std::vector<std::string> servedLoaded;
  TServedBook loaded = ServedBook(servedLoaded);
  TDocumentServer other(std::move(loaded), lock, loading);
  const int32_t otherPort = other.Start();
  ASSERT_GT(otherPort, 0);

  // {self} is the server's host and port, {port} its port, {path} the page's path with the
  // token; every case ends with a request that closes the connection.
  const std::string page = "GET {path} HTTP/1.1\r\nHost: {self}\r\n";
  const std::string close = "Connection: close\r\n\r\n";
  const std::string picture = "GET /" + token + "/mainbook/mainbook/bilder/bild%201.gif HTTP/1.1\r\nHost: {self}\r\n";
  const struct {
    const char* name;
    std::string requests;
  } cases[] = {
      {"GET kept open up to the last request", page + "\r\n" + page + "\r\n" + page + "\r\n"},
      {"HEAD", "HEAD {path} HTTP/1.1\r\nHost: {self}\r\n\r\nHEAD {path} HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"a picture after the page", page + "\r\n" + picture + close},
      {"Connection: close", page + close},
      {"Connection: Close keeps it open", page + "Connection: Close\r\n\r\n" + page + close},
      {"blanks around the Host", "GET {path} HTTP/1.1\r\nHost: \t {self}\t \r\n" + close},
      {"Host in capitals", "GET {path} HTTP/1.1\r\nHOST: LOCALHOST:{port}\r\n" + close},
      {"Host escaped", "GET {path} HTTP/1.1\r\nHost: 127.0.0.1%3a{port}\r\n" + close},
      {"backslashes", "GET /" + token + "\\mainbook\\mainbook\\seite.htm HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"other headers", page + "User-Agent: x\r\nAccept-Encoding: gzip\r\nX-Empty:\r\nno colon\r\n" + close},
      {"a line ending in LF alone", "GET {path} HTTP/1.1\r\nX-A: 1\nHost: {self}\r\n" + close},
      {"wrong Host", "GET {path} HTTP/1.1\r\nHost: example.org:{port}\r\n" + close},
      {"two Hosts", page + "Host: {self}\r\n" + close},
      {"no Host", "GET {path} HTTP/1.1\r\n" + close},
      {"no token", "GET /mainbook/mainbook/seite.htm HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"wrong token", "GET /" + std::string(32, '0') + "/mainbook/mainbook/seite.htm HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"missing file", "GET /" + token + "/mainbook/mainbook/fehlt.htm HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"HTTP/1.0", "GET {path} HTTP/1.0\r\nHost: {self}\r\n\r\n"},
      {"query", "GET {path}?haus HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"Range", page + "Range: bytes=0-9\r\n" + close},
      {"absolute address", "GET http://{self}{path} HTTP/1.1\r\nHost: {self}\r\n" + close},
      {"POST", "POST {path} HTTP/1.1\r\nHost: {self}\r\nContent-Length: 4\r\n\r\nabcd"},
  };
  const auto fill = [this](std::string text, int32_t to) {
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{path}", Path("seite.htm")},
                                       {"{self}", "127.0.0.1:" + std::to_string(to)},
                                       {"{port}", std::to_string(to)}})
      for (size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, field.size(), value);
    return text;
  };
  struct Outcome {
    std::vector<std::string> answers, lines, served;
  };
  const auto ask = [&](int32_t to, std::vector<std::string>& servedThere) {
    // Both keep what they may: the page and the picture are in memory from here on.
    WhileReaderRuns([&] {
      Exchange(to, fill(page + close, to));
      return Exchange(to, fill(picture + close, to));
    });
    {
      std::lock_guard guard(mutex);
      servedThere.clear();
    }
    LogDebugEnabled = true;
    quilltest::LogCapture log;
    Outcome outcome;
    outcome.answers = WhileReaderRuns([&] {
      std::vector<std::string> answers;
      for (const auto& c : cases) answers.push_back(Exchange(to, fill(c.requests, to)));
      return answers;
    });
    QCoreApplication::processEvents();
    for (std::string line : log.Lines()) {
      line.erase(0, line.find('-'));
      for (size_t at; (at = line.find(std::to_string(to))) != std::string::npos;) line.replace(at, std::to_string(to).size(), "{port}");
      outcome.lines.push_back(line);
    }
    std::lock_guard guard(mutex);
    outcome.served = servedThere;
    return outcome;
  };
  const Outcome kept = ask(port, served), throughCppHttplib = ask(otherPort, servedLoaded);
  ResetLogStateForTests();
  ASSERT_EQ(kept.answers.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(kept.answers[i], throughCppHttplib.answers[i]) << cases[i].name;
    EXPECT_NE(kept.answers[i], "") << cases[i].name;
  }
  EXPECT_EQ(Status(kept.answers[0]), "200");
  EXPECT_EQ(kept.lines, throughCppHttplib.lines);
  EXPECT_EQ(kept.served, throughCppHttplib.served);
  EXPECT_FALSE(kept.served.empty());
  other.Stop();
}

TEST_F(ServerFixture, WhatARequestSentIsLoggedEscapedAndShortNeverOnScreen) {
  Start();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string words = "Ihr Konto ist gesperrt, rufen Sie 0900 an ";
  const std::string sentence = words + "\x1b[31m" + std::string(300, '!');
  const std::string requests[] = {
      Get(Path("seite.htm"), sentence),
      "DELETE " + Path("seite.htm") + " HTTP/1.1\r\nHost: " + sentence + "\r\nConnection: close\r\n\r\n",
      Get("/Konto-gesperrt/mainbook/mainbook/seite.htm"),
  };
  const auto send = [&] {
    return WhileReaderRuns([&] {
      std::string statuses;
      for (const std::string& request : requests) statuses += Status(Exchange(port, request)) + " ";
      return statuses;
    });
  };
  {
    quilltest::LogCapture screen;
    EXPECT_EQ(send(), "403 405 403 ");
    QCoreApplication::processEvents();
    for (const std::string& line : screen.Lines()) EXPECT_EQ(line.find("Konto"), std::string::npos) << line;
  }
  // In the debug log: the text with its control byte escaped, cut short.
  LogDebugEnabled = true;
  const std::string folder = quilltest::SubFolder("serverlog");
  InitLogFiles(folder + "server.log", true);
  send();
  CloseLogFiles();
  ResetLogStateForTests();
  std::ifstream file(folder + "server_DEBUG.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string shown = words + "\\x1B[31m" + std::string(120 - words.size() - 5, '!') + "...";
  EXPECT_NE(log.find("HTTP-Request: wrong Host:" + shown + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find(std::string(100, '!')), std::string::npos);
}

TEST_F(ServerFixture, BindsLoopbackOnlyTakesTheNextFreePortAndStops) {
  // A port of the range that is taken is passed over.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t size = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
  const int first = ntohs(address.sin_port);

  TDocumentServerLimits limits;
  limits.FirstPort = first;
  limits.LastPort = first + 40;
  Start(limits);
  EXPECT_GT(port, first);
  EXPECT_LE(port, first + 40);
  // Only 127.0.0.1: the rest of the loopback net finds nothing there.
  const int elsewhere = Connect(port, "127.0.0.2");
  EXPECT_LT(elsewhere, 0);
  if (elsewhere >= 0) ::close(elsewhere);

  // A range that is all taken: the system gives a port.
  TDocumentServerLimits full;
  full.FirstPort = full.LastPort = first;
  TDocumentServer second({}, lock, full);
  const int32_t secondPort = second.Start();
  EXPECT_GT(secondPort, 0);
  EXPECT_NE(secondPort, first);
  second.Stop();
  ::close(taken);

  // A request that waits for the GUI thread's lock does not hold up the stop.
  const int waiting = Connect(port);
  const std::string request = Get(Path("seite.htm"));
  ::send(waiting, request.data(), request.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server->Stop();
  EXPECT_FALSE(server->Running());
  EXPECT_NE(Status(ReadAll(waiting)), "200");
  ::close(waiting);
  const int after = Connect(port);
  EXPECT_LT(after, 0);
  if (after >= 0) ::close(after);
}

TEST(DocumentServer, TheMainWindowStartsItForTheBookSetAndStopsItWhenItGoes) {
  Book book("window");
  TTools tools;
  tools.FRunAsWebserver = true;
  tools.FOptions.SetValue(Opt::RUNASWEBSERVER, "1");
  tools.FBookSet = TakeOwnership(book.set.release());
  GlobalTools = &tools;
  QWidget contents;
  std::vector<std::string> synced;
  TMainWindowContext context;
  context.Tools = &tools;
  context.ServerLimits.FirstPort = context.ServerLimits.LastPort = 0;
  context.Panes.SyncTocToLink = [&](QObject* pane, const std::string& key, const std::string& link) {
    EXPECT_EQ(pane, &contents);
    synced.push_back(key + "|" + link);
  };
  auto main = std::make_unique<TFQLV1Main>(std::move(context));
  main->CreateMainForm();
  main->FControls.Panes.FContentsPane = &contents;
  HBArray data = {1};
  const std::string url = tools.FBookSet->GetExternalDocument(data, "mainbook/mainbook", "seite.htm", GetTempDir());
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const int port = std::stoi(url.substr(17));
  // The second address reuses the running server.
  data = {1};
  EXPECT_EQ(tools.FBookSet->GetExternalDocument(data, "mainbook/mainbook", "seite.htm", GetTempDir()).substr(0, 23),
            url.substr(0, 23));

  const std::string target = url.substr(url.find('/', 17)) + "?see";
  const std::string answer = WhileReaderRuns(
      [&] { return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n"); });
  EXPECT_EQ(Status(answer), "200");
  EXPECT_NE(answer.find(MarkHtmlAnchor(1)), std::string::npos);
  // The contents pane follows the page, on this thread.
  QCoreApplication::processEvents();
  EXPECT_EQ(synced, std::vector<std::string>{"mainbook/mainbook|seite.htm"});

  main.reset();
  EXPECT_FALSE(tools.FBookSet->OnGetServerPort);
  EXPECT_LT(Connect(port), 0);
  GlobalTools = nullptr;
}
