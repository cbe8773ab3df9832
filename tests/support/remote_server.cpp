/*
 * Serves a publication's books to a client under test through two loopback listeners. Each
 * listener thread starts one thread for a connection, which takes a request out of a length frame
 * or an HTTP message and hands it to Answer; that decodes the typed values, runs the local readers
 * and encodes the result. The switches for delay, dropping, empty replies and packing act on that
 * result on its way out. One lock covers the readers and the request list, another the thread
 * list, and a shared stop flag ends the waits so that Stop can join the threads.
 */
#include "support/remote_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "core/routines.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookfiles/memorystream.h"
#include "library/bookfiles/structuredb.h"
#include "library/bookset/bookset.h"
#include "library/remote/valuecodec.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "publisher/writers.h"

using plat::AnsiLowerCase;
using plat::HexDigit;

namespace quilltest {

// The readers of one served book. search stays null when the book set does not find the book, and
// the searchkey command then answers an error value.
struct TRemoteTestServer::TBookReaders {
  std::string name;
  std::unique_ptr<TQLDBReader> db;
  std::unique_ptr<TQLBReader> container;
  TQLIndexSearch* search = nullptr;  // owned by the server's book set
};

namespace {

// A connection that announces more than this, 16,777,216 bytes, is dropped before its request is
// read, whether the size comes from a frame or from Content-Length.
constexpr size_t kMaxRequest = size_t{16} << 20;

// Binding to port 0 lets the system pick a free port, so getsockname must run after bind to learn
// which one it was. port receives it in host byte order.
int OpenListener(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits for input in short slices so that a stopping server ends its threads.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
  // Each poll lasts at most 50 ms, so a raised stop flag is noticed about that soon even on a
  // silent connection. A timeout or an interrupted call goes round again; another poll error gives
  // false.
  while (!stopping) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, 50);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// recv may deliver less than was asked for, so the loop collects until size is reached. False
// means stopping, an error or a closed peer, and the buffer may then be partly filled. A size of 0
// succeeds at once without waiting.
bool ReadExact(int fd, void* data, size_t size, const std::atomic<bool>& stopping) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (!WaitReadable(fd, stopping)) return false;
    ssize_t got = ::recv(fd, bytes, size, 0);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
    // which by default ends the whole test process. With it send fails and the remaining bytes are
    // given up.
    ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return;
    at += static_cast<size_t>(sent);
  }
}

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ErrorValue(const std::string& text) {
  TMemoryStream stream;
  WriteTypedValue(stream, vtError, text.data(), static_cast<int32_t>(text.size()));
  return Str(stream.Bytes());
}

std::string StringValue(const std::string& text) {
  TMemoryStream stream;
  WriteTypedString(stream, text);
  return Str(stream.Bytes());
}

std::string BytesValue(const HBArray& bytes) {
  TMemoryStream stream;
  WriteTypedValue(stream, vtBytes, bytes.data(), static_cast<int32_t>(bytes.size()));
  return Str(stream.Bytes());
}

// A missing list answers an error, so that the client returns none, as the local reader.
std::string ListValue(const TStringList* list) {
  if (!list) return ErrorValue("no list");
  TMemoryStream stream;
  WriteTypedStrings(stream, list);
  return Str(stream.Bytes());
}

std::string ItemsValue(const TQLDBItemList& items) {
  HBArray payload;
  // Records follow one another without a count or separator. Null entries are left out, so a list
  // without items gives an items value with an empty payload.
  for (const auto& item : items) {
    if (!item) continue;
    HBArray one = publisher::SerializeItem(*item);
    payload.insert(payload.end(), one.begin(), one.end());
  }
  TMemoryStream stream;
  WriteTypedValue(stream, vtItems, payload.data(), static_cast<int32_t>(payload.size()));
  return Str(stream.Bytes());
}

std::unique_ptr<TStringList> ReadList(TMemoryStream& stream) {
  uint8_t type = 0;
  if (!ReadValueType(&stream, type) || type != vtStrings) return nullptr;
  std::string text = ReadTypedString(&stream);
  // An empty list reads as null just like a value of another type, so callers have to expect null.
  if (text.empty()) return nullptr;
  auto list = std::make_unique<TStringList>();
  list->SetText(text);
  return list;
}

std::string ReadString(TMemoryStream& stream) {
  uint8_t type = 0;
  if (!ReadValueType(&stream, type) || type != vtString) return {};
  return ReadTypedString(&stream);
}

int32_t ReadInteger(TMemoryStream& stream) {
  uint8_t type = 0;
  if (!ReadValueType(&stream, type) || type != vtInteger) return 0;
  return ReadTypedInteger(&stream);
}

bool ReadBoolean(TMemoryStream& stream) {
  uint8_t type = 0;
  if (!ReadValueType(&stream, type) || type != vtBoolean) return false;
  HBArray bytes = ReadTypedBytes(&stream);
  // Only a payload of exactly one nonzero byte is true; an empty or longer one counts as false.
  return bytes.size() == 1 && bytes[0] != 0;
}

// A claimedLength of 0 means the body's real size. With a 5-byte body and a claim of 9 the header
// says 9 while 5 bytes follow.
std::string HttpAnswer(const std::string& status, const std::string& body, int64_t claimedLength) {
  const int64_t length = claimedLength != 0 ? claimedLength : static_cast<int64_t>(body.size());
  return "HTTP/1.0 " + status +
         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
}

const std::string& Bomb() {
  // Packs 16,777,216 zero bytes on first use and keeps the result. Initialising a local static is
  // thread-safe, which matters because several connection threads may ask for it at once.
  static const std::string bomb = [] {
    HBArray zeros(size_t{16} << 20, 0);
    return Str(publisher::CompressPayload(zeros, 9));
  }();
  return bomb;
}

}  // namespace

TRemoteTestServer::TRemoteTestServer(std::string root, std::vector<TServedBook> books) : root_(std::move(root)) {
  const std::string root1252 = plat::FromNativePath(root_);
  searchSet_ = std::make_unique<TBookSet>(root1252);
  for (const TServedBook& book : books) {
    auto readers = std::make_unique<TBookReaders>();
    readers->name = book.name;
    readers->db = std::make_unique<TQLDBReader>(root1252 + book.path, book.name);
    readers->container = std::make_unique<TQLBReader>(book.name, root1252 + book.path);
    readers->container->OpenFiles();
    searchSet_->AddBook(root1252 + book.path, book.name);
    // The book set is searched by the lower-cased name, whereas Answer compares a request's book
    // name with the name exactly as given.
    const int at = searchSet_->IndexOfBook(AnsiLowerCase(book.name));
    if (at >= 0) readers->search = searchSet_->Book(at).IndexSearch.get();
    books_.push_back(std::move(readers));
  }
  // The listeners open only after books_ is filled, since a request can arrive as soon as their
  // threads run.
  tcpListener_ = OpenListener(tcpPort_);
  httpListener_ = OpenListener(httpPort_);
  threads_.emplace_back([this] { Listen(tcpListener_, false); });
  threads_.emplace_back([this] { Listen(httpListener_, true); });
}

TRemoteTestServer::~TRemoteTestServer() { Stop(); }

void TRemoteTestServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop without
  // closing the listeners twice.
  if (stopping_.exchange(true)) return;
  // A listener may still add a connection thread after the list was swapped out, so one pass is
  // not enough. The first pass joins the listeners, later ones what they added, until the list
  // stays empty.
  for (;;) {
    std::vector<std::thread> threads;
    {
      // The lock is held for the swap only: joining under it would deadlock with a listener that
      // waits for the same lock to add its last connection.
      std::lock_guard guard(threadsLock_);
      threads.swap(threads_);
    }
    if (threads.empty()) break;
    for (std::thread& thread : threads) thread.join();
  }
  ::close(tcpListener_);
  ::close(httpListener_);
}

// Returns a copy, so a test can go through it while connections add further requests.
std::vector<TServedRequest> TRemoteTestServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void TRemoteTestServer::ClearRequests() {
  std::lock_guard guard(lock_);
  requests_.clear();
}

void TRemoteTestServer::Listen(int fd, bool http) {
  while (WaitReadable(fd, stopping_)) {
    int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Finished connection threads stay in the list as well; Stop joins them.
    std::lock_guard guard(threadsLock_);
    threads_.emplace_back([this, connection, http] { Serve(connection, http); });
  }
}

// Closes the connection on every way out, so the two serving methods can simply return when a
// request is broken or a switch says to drop it.
void TRemoteTestServer::Serve(int fd, bool http) {
  if (http)
    ServeHttp(fd);
  else
    ServeFrames(fd);
  ::close(fd);
}

std::string TRemoteTestServer::Finish(std::string reply, bool heartbeat) {
  // Comes first and so replaces every reply, including the connection check's and one that was
  // emptied.
  if (inflateBomb) return Bomb();
  // An empty reply is left alone, because packing it would yield bytes and the frame length would
  // no longer be 0.
  if (compress && !reply.empty() && !heartbeat) {
    HBArray packed = publisher::CompressPayload(std::string_view(reply));
    reply = Str(packed);
  }
  return reply;
}

// Answers one frame after another on the same connection until the client closes it, the server
// stops or a frame is refused.
void TRemoteTestServer::ServeFrames(int fd) {
  for (;;) {
    uint8_t length[4];
    if (!ReadExact(fd, length, 4, stopping_)) return;
    // The length is little-endian: bytes 5, 1, 0, 0 give 5 + 256 = 261. The last byte is widened
    // to unsigned before the shift, as 128 or more would otherwise reach the sign bit of int.
    const uint32_t n = length[0] | length[1] << 8 | length[2] << 16 | static_cast<uint32_t>(length[3]) << 24;
    if (n > kMaxRequest) return;
    std::string request(n, '\0');
    if (!ReadExact(fd, request.data(), n, stopping_)) return;
    TServedRequest seen;
    seen.method = "FRAME";
    std::string reply = Answer(request, seen);
    // The wait comes after Answer has released its lock, so a delayed reply does not hold up other
    // connections.
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
    // The request is already recorded by now, so a test finds it in Requests even though the
    // client got no answer.
    if (dropConnections) return;
    if (emptyReplies) reply.clear();
    reply = Finish(std::move(reply), seen.command == "heartbeat");
    // An override changes only the announced size, not the bytes sent, so the client sees a frame
    // that is too long or too short for its claim.
    uint32_t claimed =
        lengthOverride != 0 ? static_cast<uint32_t>(lengthOverride.load()) : static_cast<uint32_t>(reply.size());
    std::string frame(4, '\0');
    // Lowest byte first, as the request's length is read: 300 goes out as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(claimed >> (8 * i));
    WriteAll(fd, frame + reply);
  }
}

void TRemoteTestServer::ServeHttp(int fd) {
  std::string data;
  size_t headEnd = std::string::npos;
  char buffer[8192];
  // The blank line that ends the head may be split between two reads, so the whole of data is
  // searched after each one. A head that has not ended after 65,536 bytes drops the connection.
  while (headEnd == std::string::npos) {
    if (!WaitReadable(fd, stopping_)) return;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<size_t>(got));
    headEnd = data.find("\r\n\r\n");
    if (data.size() > 65536 && headEnd == std::string::npos) return;
  }
  const std::string head = data.substr(0, headEnd);
  // The reads may already have taken part of the body along with the head; it must be kept, as it
  // will not arrive again.
  std::string body = data.substr(headEnd + 4);
  const size_t sp1 = head.find(' ');
  const size_t sp2 = head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  TServedRequest seen;
  seen.http = true;
  seen.method = head.substr(0, sp1);
  seen.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t length = 0;
  const std::string lower = AnsiLowerCase(head);
  // Header names ignore case, so the search runs on the lower-cased copy, while the number is read
  // from head at the same position. 17 is the length of the searched text with its line break;
  // strtoull skips the blank after the colon.
  if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
    length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
  if (length > kMaxRequest) return;
  while (body.size() < length) {
    if (!WaitReadable(fd, stopping_)) return;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    body.append(buffer, static_cast<size_t>(got));
  }
  // Bytes beyond the announced length are cut off, and without a Content-Length the body counts as
  // empty.
  body.resize(std::min(body.size(), length));

  std::string request;
  std::string path = seen.target;
  if (size_t scheme = path.find("://"); scheme != std::string::npos) {  // through a proxy
    path = path.substr(path.find('/', scheme + 3));
  }
  if (seen.method == "POST") {
    // Recorded here because a refused request does not get to Answer, which records the others.
    if (refusePost) {
      {
        std::lock_guard guard(lock_);
        requests_.push_back(seen);
      }
      WriteAll(fd, HttpAnswer("405 Method Not Allowed", "", 0));
      return;
    }
    request = body;
  } else if (size_t at = path.find("POST_?"); at != std::string::npos) {
    const std::string hex = path.substr(at + 6);
    // Two hex digits make one byte: "41" gives 4 * 16 + 1 = 65. A single digit left at the end is
    // ignored, and any other character drops the connection.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return;
      request += static_cast<char>(hi * 16 + lo);
    }
  } else {
    // The web server's own pages, for the probe of a server program.
    {
      std::lock_guard guard(lock_);
      requests_.push_back(seen);
    }
    const bool index = path.size() >= 10 && path.compare(path.size() - 10, 10, "index.html") == 0;
    WriteAll(fd, index ? HttpAnswer("200 OK", "<html>ok</html>", 0) : HttpAnswer("404 Not Found", "", 0));
    return;
  }
  std::string reply = Answer(request, seen);
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
  if (dropConnections) return;
  if (emptyReplies) reply.clear();
  reply = Finish(std::move(reply), seen.command == "heartbeat");
  // HTTP carries one request for each connection: after this answer Serve closes it. An override
  // of 0 announces the real size.
  WriteAll(fd, HttpAnswer("200 OK", reply, lengthOverride));
}

std::string TRemoteTestServer::Answer(const std::string& request, TServedRequest& seen) {
  // Held for the whole command, so the readers and the hit words of a search serve one request at
  // a time.
  std::lock_guard guard(lock_);
  TMemoryStream stream(HBArray(request.begin(), request.end()));
  const std::string header = ReadString(stream);
  TStringList parts;
  {
    // Splits the header at each bar and keeps empty parts, since positions count:
    // "a|b|c|d|heartbeat" gives user a, password b and, as the fifth part, the command.
    size_t start = 0;
    for (;;) {
      size_t bar = header.find('|', start);
      parts.Add(header.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  seen.user = parts.Count() > 0 ? parts[0] : "";
  seen.password = parts.Count() > 1 ? parts[1] : "";
  seen.command = parts.Count() > 4 ? parts[4] : "";
  seen.bytes = request;
  // Recorded before the login check, so refused logins show in the list too; the fields must be
  // filled by now because the list takes a copy.
  requests_.push_back(seen);
  if (seen.user != user || seen.password != password) return ErrorValue("Login failed");
  const std::string& command = seen.command;
  // Stands before the errorReplies test, so the connection check still succeeds while the other
  // commands fail.
  if (command == "heartbeat") return StringValue("OK");
  if (errorReplies) return ErrorValue("Server error");
  if (command == "loadfileasstring") {
    const std::string path = ReadString(stream);
    // This command carries a path and no book name, so it is handled before the book lookup. A
    // path ConfinedJoin gives no result for and a missing file both answer an empty string, not an
    // error.
    std::optional<std::string> file = plat::ConfinedJoin(root_, ReplaceChar(path, '\\', '/'));
    if (!file || !plat::FileExists(*file)) return StringValue("");
    std::ifstream in(*file, std::ios::binary);
    return StringValue(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const std::string bookName = ReadString(stream);
  TBookReaders* book = nullptr;
  for (auto& candidate : books_)
    if (candidate->name == bookName) book = candidate.get();
  if (!book) return ErrorValue("Unknown book " + bookName);

  if (command == "qldb_getdocumentlinks") return StringValue(book->db->getDocumentLinks(ReadString(stream)));
  if (command == "qldb_countdocuments") {
    TMemoryStream out;
    WriteTypedInteger(out, book->db->countDocuments());
    return Str(out.Bytes());
  }
  if (command == "qldb_readitem" || command == "qldb_readitemfromsiteid") {
    const int32_t id = ReadInteger(stream);
    TQLDBItemList items;
    auto item = command == "qldb_readitem" ? book->db->ReadItem(id) : book->db->ReadItemFromSiteID(id);
    if (item) items.push_back(std::move(item));
    return ItemsValue(items);
  }
  if (command == "qldb_readchilds") return ItemsValue(book->db->ReadChilds(ReadInteger(stream)));
  if (command == "qldb_readtreefromsiteids") {
    // The values must be read in the order they were sent. Separate statements ensure that; as
    // arguments of one call their order would be unspecified.
    std::unique_ptr<TStringList> hits = ReadList(stream);
    std::unique_ptr<TStringList> resolved = ReadList(stream);
    const bool sort = ReadBoolean(stream);
    const bool clearLinks = ReadBoolean(stream);
    return ItemsValue(book->db->readTreeFromSiteIDs(hits.get(), resolved.get(), sort, clearLinks));
  }
  if (command == "qldb_readidsfromlinks") {
    std::unique_ptr<TStringList> links = ReadList(stream);
    const bool exact = ReadBoolean(stream);
    TStringList none;
    // The reader needs a list and not a pointer, so an empty one takes the place of a missing one.
    // The returned list is a temporary that lives until ListValue has written it.
    return ListValue(book->db->ReadIDsFromLinks(links ? *links : none, exact).get());
  }
  if (command == "qlb_loadfilecached") {
    std::string name = ReadString(stream);
    // Keeps the requested name, since a name that differs after LoadFile is what marks a file to
    // be packed again.
    const std::string asked = name;
    HBArray data;
    book->container->LoadFile(name, data);
    // The client unpacks ".qlc" files itself, so they travel packed.
    if (name != asked && !data.empty()) data = publisher::CompressPayload(data);
    return BytesValue(data);
  }
  if (command == "qlb_readitemcached" || command == "qlb_readaltitem") {
    const int32_t siteId = ReadInteger(stream);
    HBArray data;
    if (command == "qlb_readitemcached")
      book->container->ReadItem(siteId, {}, data);
    else
      book->container->ReadALTItem(siteId, data);
    return BytesValue(data);
  }
  if (command == "qlb_readsiteids") {
    const std::string indexFile = ReadString(stream);
    const int32_t offset = ReadInteger(stream);
    const int32_t count = ReadInteger(stream);
    return ListValue(book->container->ReadSiteIDs(indexFile, offset, count).get());
  }
  if (command == "searchkey") {
    const std::string query = ReadString(stream);
    const bool noSearch = ReadBoolean(stream);
    const bool mergeById = ReadBoolean(stream);
    if (!book->search) return ErrorValue("No index search for " + bookName);
    TQLIndexSearch& search = *book->search;
    search.OnVerifyDocument = verifyDocument;
    // The words of this query only: the client takes them in place of its own.
    search.FHitWords.clear();
    std::unique_ptr<TStringList> hits = search.EvaluateQuery(query, nullptr, noSearch, mergeById).TakeText();
    // The list's text carries no weights (Objects), as every list value.
    std::string reply = ListValue(hits.get());
    // A successful search sends two values in a row, the hits and then the hit words; without a
    // hit list the error value stands alone.
    if (hits) reply += StringValue(search.FHitWords);
    return reply;
  }
  // The commands left take a single word. An unknown command reads it too and then ends in the
  // error below.
  const std::string word = ReadString(stream);
  if (command == "qlb_searchphonidx") return ListValue(book->container->SearchPhonIDX(word).get());
  if (command == "qlb_searchrphonidx") return ListValue(book->container->SearchRPhonIDX(word).get());
  if (command == "qlb_searchwordrootidx") return ListValue(book->container->SearchWordRootIDX(word).get());
  if (command == "qlb_searchwordfragidx") return ListValue(book->container->SearchWordFragIDX(word).get());
  return ErrorValue("Unknown command " + command);
}

}  // namespace quilltest
