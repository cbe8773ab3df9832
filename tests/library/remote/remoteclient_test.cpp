/*
 * Runs the remote book client against a test server in the same process and checks its results,
 * the bytes it sends and what it logs. One small publication is written to disk and served from
 * there, and a second folder holds a product configuration naming that server. Clients get short
 * waits and a settings key before their first request, because the connection mode is settled then
 * and remembered under that key. Connect and busy windows are replaced by scripted hosts installed
 * through process-wide setters. Those hosts live on a test's stack, so they have to be uninstalled
 * before the test returns.
 */
#include "library/remote/remoteclient.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "core/busystrip_headless.h"
#include "core/connectwindow.h"
#include "core/logging.h"
#include "library/bookset/bookset.h"
#include "library/remote/valuecodec.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/remote_server.h"
#include "support/test_support.h"

namespace {

using namespace publisher;
using quilltest::TRemoteTestServer;

// What countDocuments of the publication below gives.
constexpr int32_t kDocuments = 3;

// A plain literal converts to string_view up to its first zero byte. Data with zeros inside needs
// a string_view built with an explicit length.
HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }
std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The 3 by 2 size comes back as "picture 3x2" in the dump, so the two places change together.
HBArray Bmp() {
  QImage image(3, 2, QImage::Format_RGB888);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return HBArray(bytes.begin(), bytes.end());
}

TContentsItem Node(const std::string& title, const std::string& link, std::vector<TContentsItem> children = {}) {
  TContentsItem node;
  node.item.Title = title;
  node.item.LinkTarget = link;
  node.children = std::move(children);
  return node;
}

TDocumentModel Doc(const std::string& name, HBArray content, bool compressed = true) {
  TDocumentModel document;
  document.name = name;
  document.content = std::move(content);
  document.compressed = compressed;
  return document;
}

// The publication on the server's side, and a program folder on the client's side that
// names the server in its product configuration.
struct RemotePublication {
  TPublicationModel model;
  std::string serverRoot;  // native, ending in '/'
  std::string clientRoot;
  // Ids in the order of book.documents: index 0 is kap1.xml, 1 is kap2.xml, 2 is bild.bmp and 3 is
  // plan.txt.qlc. The tests pick documents by these positions.
  std::vector<int32_t> siteIds;
  // Offset and count of the title index's first line, which ReadSiteIDs needs to find its hits.
  TIndexLine titleLine;

  // Builds in two passes, because the title index refers to documents by site id and those ids
  // come out of BuildContainer. The book is therefore packed once with an empty index, the keys
  // are filled in from the ids, and only then is the publication written to the server folder.
  explicit RemotePublication(const std::string& name) {
    TBookModel book;
    book.key = "mainbook/mainbook";
    book.folder = "mainbook";
    book.base = "mainbook";
    book.title = "Hauptbuch";
    book.config = "[Book]\r\nTitle=Hauptbuch\r\nVersion=3\r\n[Info]\r\nProductVersion=7.2\r\n";
    // The umlauts are single bytes that are not valid UTF-8, so a text conversion anywhere on the
    // way would change the bytes the tests compare.
    TDocumentModel kap1 = Doc("kap1.xml", Bytes("<doc>Kapitel eins \xE4\xF6\xFC</doc>"));
    // Only kap1.xml has an alternate, so reading alternates for all site ids covers both the
    // present and the absent case.
    kap1.hasAlternate = true;
    kap1.alternate = Bytes("<doc>Kapitel eins, andere Fassung</doc>");
    // The documents differ in how they are stored: kap1.xml is marked compressed, kap2.xml and the
    // picture are not, and plan.txt.qlc is packed here by hand, so its flag stays false.
    book.documents = {kap1, Doc("kap2.xml", Bytes("<doc>Kapitel zwei</doc>"), false), Doc("bild.bmp", Bmp(), false),
                      Doc("plan.txt.qlc", CompressPayload(std::string_view("Plan des Hauses")), false)};
    book.contents = {
        Node("Kapitel 1", "kap1.xml", {Node("Abschnitt 1.1", "kap1.xml#a"), Node("Abschnitt 1.2", "kap1.xml#b")}),
        Node("Kapitel 2", "kap2.xml", {Node("Bild", "bild.bmp")}), Node("Plan", "plan.txt")};
    // ABT appears in two rows, one of them holding two words parted by a tab, so a lookup has to
    // deal with a repeated key as well as a row of several words.
    book.phon = {{"ABT", "Abteil\tAbtei"}, {"ABT", "Abt"}, {"HAUS", "Haus"}};
    book.rphon = {{"TBA", "Abt"}};
    book.root = {{"haeuser", "haus"}};
    book.frag = {{"kapitel", "kap"}};
    TSearchIndexModel titles;
    titles.name = "titel";
    titles.singleIdLines = false;
    book.searchIndexes = {titles};
    model.books = {book};
    siteIds = BuildContainer(model.books[0]).siteIds;
    // Must follow the BuildContainer call above, since siteIds is empty until then.
    model.books[0].searchIndexes[0].keys = {{"KAPITEL", "", false, {{siteIds[0], 5}, {siteIds[1], 0}}}};
    // Built from the filled index, so offset and count fit the file that WritePublication
    // produces; at(0) throws if no line came out.
    titleLine = BuildSearchIndex(model.books[0].searchIndexes[0]).lines.at(0);
    serverRoot = quilltest::SubFolder(name + "_server");
    clientRoot = quilltest::SubFolder(name + "_client");
    std::string error;
    EXPECT_TRUE(WritePublication(model, serverRoot, &error)) << error;
  }

  // Pairs the key a client asks with and the book's path with backslashes. The key has to equal
  // the one passed to AddBook.
  std::vector<quilltest::TServedBook> Served() const { return {{"mainbook/mainbook", "mainbook\\mainbook"}}; }

  // Rewrites the whole configuration file, so a later call replaces the earlier server. It has to
  // run before the book is opened. For HTTP the port is part of the server text and Port is 0.
  void NameServer(const std::string& server, int port) const {
    quilltest::WriteFile(clientRoot + "Quillarium.cfg", "[Quillarium]\r\nProjectName=Probe\r\n[mainbook]\r\nServer=" +
                                                            server + "\r\nPort=" + std::to_string(port) + "\r\n");
  }
};

// Short waits, so that the hostile cases end quickly.
// Each transport remembers its mode apart, so that one case's HTTP does not carry over.
void Tune(TFCorvanexClient& client) {
  static int serial = 0;
  client.ModeKey = "\\SOFTWARE\\Test\\mode" + std::to_string(++serial);
  client.ReadTimeout = std::chrono::milliseconds(1500);
  client.AttemptTime = std::chrono::milliseconds(500);
  client.PollInterval = std::chrono::milliseconds(5);
}

void OpenLocal(const RemotePublication& pub, TBookSet& set) {
  set.AddBook(plat::FromNativePath(pub.serverRoot) + "mainbook\\mainbook", "mainbook/mainbook");
}

// Opens the book through a factory that tunes each client before the book set uses it. The set
// owns the remotes; the pointers put in made are borrowed and good only while the set keeps its
// books.
void OpenRemote(const RemotePublication& pub, TBookSet& set, std::vector<TQLRemote*>* made = nullptr) {
  // Has to be assigned before AddBook, which is where the remote is created. The vector's address
  // is copied into the factory, so the vector must still exist when a book is added.
  set.OnCreateRemote = [made](const TRemoteLogin& login) {
    auto remote = std::make_unique<TQLRemote>(login);
    Tune(remote->Client());
    if (made) made->push_back(remote.get());
    return std::unique_ptr<IRemoteBook>(std::move(remote));
  };
  // The client folder is given nothing but the configuration file, so the book's content has to
  // come from the server.
  set.AddBook(plat::FromNativePath(pub.clientRoot) + "mainbook\\mainbook", "mainbook/mainbook");
}

// Puts the fields of an item on one line so that items can be compared as text. The flags print as
// 0 or 1, and a null item gives "none", so a missing item is a visible result and not a crash.
std::string ItemLine(const TQLDBItem* item) {
  if (!item) return "none";
  std::ostringstream out;
  out << item->ItemID << ' ' << item->Level << ' ' << item->ParentID << ' ' << item->SiteID << ' ' << int(item->Hidden)
      << int(item->HasChildren) << ' ' << item->LinkTarget << " | " << item->Title;
  return out.str();
}

// Keeps a null list ("none") apart from an empty one ("[]"), so a remote reader that mixes the two
// up fails the comparison.
std::string ListText(const TStringList* list) { return list ? "[" + list->Text() + "]" : "none"; }

// What the reader sees of the publication: everything the book set, the structure reader
// and the container reader give, one labelled line each, so that a difference names its case.
std::string Dump(TBookSet& set, const RemotePublication& pub) {
  std::ostringstream out;
  const std::string key = "mainbook/mainbook";
  out << "books " << set.BookCount() << "\n";
  // Book(0) needs a book. Stopping here leaves a short text that fails the comparison readably.
  if (set.BookCount() == 0) return out.str();
  const TBook& book = set.Book(0);
  out << "title " << book.Title << " version " << book.Version << " product " << book.ProductVersion << "\n";
  for (int32_t siteId : pub.siteIds) {
    HBArray data;
    set.ReadDocument(key, siteId, false, data);
    out << "document " << siteId << " " << Str(data) << "\n";
    // Reuses the buffer that still holds the document's bytes. For a document without an alternate
    // the line thus shows what the reader does to the caller's buffer, and local and remote have
    // to agree on that too.
    set.ReadALTItem(key, siteId, data);
    out << "alternate " << siteId << " " << Str(data) << "\n";
  }
  // An unpacked file, a packed one, and one that is not in the book.
  for (std::string name : {"kap2.xml", "plan.txt.qlc", "fehlt.xml"}) {
    HBArray data;
    set.LoadFile(key, name, data);
    out << "file " << name << " " << Str(data) << "\n";
  }
  std::unique_ptr<TQLBitmap> picture = set.LoadPicture(key, "bild.bmp");
  out << "picture " << (picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "none")
      << "\n";

  TQLDBReader* db = set.GetDBReader(key);
  // Walks the contents tree with a stack, starting from parent -1, whose children are the top
  // level.
  std::vector<int32_t> pending{-1};
  while (!pending.empty()) {
    const int32_t parent = pending.back();
    pending.pop_back();
    TQLDBItemList children = db->ReadChilds(parent);
    // Children are taken last to first, so the first child ends on top of the stack and is
    // expanded next. At the top level Plan is printed first and, being a leaf, not pushed; then
    // Kapitel 2 and Kapitel 1 are pushed, and Kapitel 1 is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      out << "toc " << parent << ": " << ItemLine(it->get()) << "\n";
      if (*it && (*it)->HasChildren) pending.push_back((*it)->ItemID);
    }
  }
  out << "count " << db->countDocuments() << "\n";
  out << "links " << db->getDocumentLinks("pre/") << "\n";
  for (int32_t siteId : pub.siteIds) out << "item of site " << ItemLine(db->ReadItemFromSiteID(siteId).get()) << "\n";
  // An id far beyond this small tree, to compare how both readers answer for an item that does not
  // exist.
  out << "item 999999 " << ItemLine(db->ReadItem(999999).get()) << "\n";
  TStringList links;
  // One link with an anchor and one in other letter case than the file's name, so both readers
  // must treat anchors and case alike.
  links.Add("kap1.xml#b");
  links.Add("KAP2.XML");
  out << "ids " << ListText(db->ReadIDsFromLinks(links, false).get()) << "\n";
  TStringList hits;
  hits.Add(std::to_string(pub.siteIds[1]));
  for (const auto& item : db->readTreeFromSiteIDs(&hits, nullptr, true, false))
    out << "tree " << ItemLine(item.get()) << "\n";

  TQLBReader* container = set.GetBReader(key);
  const std::string index = "QLB_mainbook_titel.idx";
  // The index's file name is made of the book's base and the index name set in the model, mainbook
  // and titel.
  auto sites = container->ReadSiteIDs(index, pub.titleLine.offset, pub.titleLine.count);
  out << "sites " << ListText(sites.get()) << "\n";
  out << "single site " << ListText(container->ReadSiteIDs(index, -1, 77).get()) << "\n";
  out << "phon ABT " << ListText(container->SearchPhonIDX("ABT").get()) << "\n";
  // The same index once more with a wildcard, after the exact word above.
  out << "phon A* " << ListText(container->SearchPhonIDX("A*").get()) << "\n";
  out << "rphon " << ListText(container->SearchRPhonIDX("TBA").get()) << "\n";
  out << "root " << ListText(container->SearchWordRootIDX("haeuser").get()) << "\n";
  out << "frag " << ListText(container->SearchWordFragIDX("kapitel").get()) << "\n";
  out << "frag missing " << ListText(container->SearchWordFragIDX("xyz").get()) << "\n";
  out << "exists " << container->FileExists("kap2.xml") << container->FileExists("fehlt.xml") << "\n";
  return out.str();
}

class RemoteBook : public ::testing::Test {
 protected:
  // The connect host is global. Clearing it before each test keeps a request from reaching a host
  // object that belonged to an earlier test.
  void SetUp() override { SetConnectHost(nullptr); }
};

// The local dump is the yardstick, and the same dump is then taken over each kind of connection
// and must be the same text.
TEST_F(RemoteBook, APublicationOnTheServerReadsAsTheSameReadLocally) {
  RemotePublication pub("same");
  TBookSet local(plat::FromNativePath(pub.serverRoot));
  OpenLocal(pub, local);
  const std::string expected = Dump(local, pub);
  // Equal dumps prove little if both are empty, so the local one must first show the decoded
  // picture and the unpacked plan.
  ASSERT_NE(expected.find("picture 3x2"), std::string::npos) << expected;
  ASSERT_NE(expected.find("Plan des Hauses"), std::string::npos) << expected;

  TRemoteTestServer server(pub.serverRoot, pub.Served());
  // In this table port 0 marks an HTTP row, which the HTTPMode check at the end of the loop relies
  // on.
  struct Case {
    const char* name;
    std::string host;
    int port;
    bool compress;
  };
  // The two HTTP rows also differ in spelling: bare host and port in one, a full address with
  // scheme and closing slash in the other.
  const Case cases[] = {
      {"tcp", "127.0.0.1", server.TcpPort(), false},
      {"tcp compressed", "127.0.0.1", server.TcpPort(), true},
      {"http", "127.0.0.1:" + std::to_string(server.HttpPort()), 0, false},
      {"http compressed", "http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's reply form and the client's configuration are both set before the new book set
    // opens, so each pass starts with its own connection and an empty cache.
    server.compress = c.compress;
    pub.NameServer(c.host, c.port);
    TBookSet remote(plat::FromNativePath(pub.clientRoot));
    std::vector<TQLRemote*> made;
    OpenRemote(pub, remote, &made);
    ASSERT_EQ(made.size(), 1u);
    // Shows that the comparison below does not pass merely because the book was opened from disk.
    EXPECT_FALSE(remote.Book(0).IsLocal);
    EXPECT_EQ(Dump(remote, pub), expected);
    EXPECT_EQ(made[0]->Client().HTTPMode, c.port == 0);
  }
  // A TCP connection is remembered in the user's settings, not in the program folder.
  EXPECT_EQ(quilltest::ReadFile(pub.clientRoot + "Quillarium.cfg").find("HTTP="), std::string::npos);
}

TEST_F(RemoteBook, RequestsCarryTheHeaderTheBookNameAndTheArguments) {
  RemotePublication pub("header");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "MeineGruppe", "Projekt");
  Tune(remote.Client());
  // Group, project and command are lowered: MeineGruppe becomes meinegruppe and QLDB_ReadItem
  // becomes qldb_readitem.
  EXPECT_EQ(remote.BuildHeader("QLDB_ReadItem"), "user|tarv7306|meinegruppe|projekt|qldb_readitem|1");
  remote.QLDB_ReadItem("main", 64);
  // Exactly one request: building a header sends nothing, and connecting over TCP adds no request
  // of its own.
  ASSERT_EQ(server.Requests().size(), 1u);
  // The expected bytes are written with the codec itself, so this checks the order and the types
  // of the values, not the codec's layout.
  TMemoryStream expected;
  WriteTypedString(expected, "user|tarv7306|meinegruppe|projekt|qldb_readitem|1");
  WriteTypedString(expected, "main");
  WriteTypedInteger(expected, 64);
  EXPECT_EQ(server.Requests()[0].bytes, Str(expected.Bytes()));
  EXPECT_EQ(server.Requests()[0].method, "FRAME");
}

TEST_F(RemoteBook, HttpFormsOfARequest) {
  // The scheme is added only where none is given, and an existing one is recognised in capitals
  // and left as written.
  EXPECT_EQ(TFCorvanexClient::BuildURL("server.example/cgi"), "http://server.example/cgi");
  EXPECT_EQ(TFCorvanexClient::BuildURL("HTTP://server.example"), "HTTP://server.example");
  // Each byte becomes two lower-case hex digits: 05, then 02 00 00 00, then 6f 6b for "ok". The
  // explicit length 7 is needed because the literal contains zero bytes. A slash is put before
  // POST_? unless the address already ends in one, and an empty request leaves just the address
  // with its slash.
  EXPECT_EQ(TFCorvanexClient::GetFormURL("http://h", Bytes(std::string_view("\x05\x02\x00\x00\x00ok", 7))),
            "http://h/POST_?05020000006f6b");
  EXPECT_EQ(TFCorvanexClient::GetFormURL("http://h/", Bytes("\xFF")), "http://h/POST_?ff");
  EXPECT_EQ(TFCorvanexClient::GetFormURL("http://h", {}), "http://h/");

  // Requests carry the login, so they go as POST; a server that refuses POST gets small
  // requests in the URL and large ones not at all.
  RemotePublication pub("forms");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  const std::string host = "127.0.0.1:" + std::to_string(server.HttpPort());
  for (bool refusePost : {false, true}) {
    SCOPED_TRACE(refusePost ? "server without POST" : "server with POST");
    server.refusePost = refusePost;
    // Drops the requests of the pass before, since the loop below judges all that the server has
    // noted.
    server.ClearRequests();
    TQLRemote remote(host, 0, "user", "tarv7306", "", "");
    Tune(remote.Client());
    remote.Client().ModeKey = "\\SOFTWARE\\Test\\forms" + std::to_string(refusePost);
    EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
    TStringList many;
    // The names alone come to 2690 bytes: 200 times 11 fixed letters plus 490 digits. That is well
    // past the 1010 checked below, even before hex doubles it.
    for (int i = 0; i < 200; ++i) many.Add("kapitel" + std::to_string(i) + ".xml");
    auto ids = remote.QLDB_ReadIDsFromLinks("mainbook/mainbook", many, true);
    // Without POST the long request is not sent at all and the caller gets a null list; with POST
    // it is answered.
    EXPECT_EQ(ids != nullptr, !refusePost);
    bool sawGet = false;
    for (const auto& request : server.Requests()) {
      if (request.method != "GET") continue;
      sawGet = true;
      EXPECT_LT(request.bytes.size(), 1010u);
      EXPECT_EQ(request.target.find("/POST_?"), 0u) << request.target;
    }
    // Works in both directions: a server that takes POST must not see a single GET, and one that
    // refuses it must see at least one, or the checks inside the loop would have tested nothing.
    EXPECT_EQ(sawGet, refusePost);
  }
}

// Uses SentCount to tell a cached answer from a fetched one, since both return the same bytes.
TEST_F(RemoteBook, RepliesAreCachedButNotErrorsNorEmptyOnes) {
  RemotePublication pub("cache");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "", "");
  TFCorvanexClient& client = remote.Client();
  Tune(client);
  const std::string book = "mainbook/mainbook";
  const HBArray first = remote.QLB_ReadItemCached(book, pub.siteIds[1]);
  EXPECT_EQ(Str(first), "<doc>Kapitel zwei</doc>");
  const int64_t sent = client.SentCount();
  EXPECT_EQ(remote.QLB_ReadItemCached(book, pub.siteIds[1]), first);
  EXPECT_EQ(client.SentCount(), sent);

  server.errorReplies = true;
  // Asks for a document not read before; the one above would come from the cache and never meet
  // the error. The same id is then read again, and gets its content only if the failed reply was
  // not kept.
  EXPECT_TRUE(remote.QLB_ReadItemCached(book, pub.siteIds[0]).empty());
  server.errorReplies = false;
  EXPECT_FALSE(remote.QLB_ReadItemCached(book, pub.siteIds[0]).empty());

  server.emptyReplies = true;
  // An empty reply gives 0. Had it been kept, the next call would still give 0 instead of the true
  // count.
  EXPECT_EQ(remote.QLDB_countDocuments(book), 0);
  server.emptyReplies = false;
  EXPECT_EQ(remote.QLDB_countDocuments(book), kDocuments);

  // Oldest entries go when the cache would pass its limit.
  client.CacheLimit = 150;
  const size_t before = client.CacheCount();
  // So far siteIds[1], siteIds[0] and the count were stored, in this order. siteIds[1] was also
  // last used before the others came in, so it is the oldest by either measure.
  remote.QLB_ReadItemCached(book, pub.siteIds[3]);
  EXPECT_LE(client.CacheBytes(), 150);
  // One entry came in, so a count no higher than before means that at least one went.
  EXPECT_LT(client.CacheCount(), before + 1);
  const int64_t afterTrim = client.SentCount();
  remote.QLB_ReadItemCached(book, pub.siteIds[1]);
  // One more request sent proves that siteIds[1] was the entry dropped.
  EXPECT_EQ(client.SentCount(), afterTrim + 1);
}

// The same client object asks twice. The refused answer must not be cached, or the second call
// would never reach the server with its corrected password.
TEST_F(RemoteBook, ARefusedLoginClearsTheFlagAndIsAskedAgain) {
  RemotePublication pub("login");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  server.password = "anders";
  TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "", "");
  Tune(remote.Client());
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), 0);
  EXPECT_FALSE(remote.Client().LoggedIn);
  server.password = "tarv7306";
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
  EXPECT_TRUE(remote.Client().LoggedIn);
}

TEST_F(RemoteBook, HostileServersGiveEmptyResultsAndCleanErrors) {
  RemotePublication pub("hostile");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  // Each entry turns on one kind of misbehaviour. It is applied after the client has connected, so
  // the fault hits a reply and not the choice of mode.
  struct Switch {
    const char* name;
    std::function<void(TRemoteTestServer&)> set;
  };
  // The claimed lengths probe different limits. 0x7FFFFFF0 is far above the MaxReplySize of
  // 1048576 set below, -5 is below zero, and 4000 is within the limit but more than the small
  // replies hold, so the size limit alone cannot catch it. The 2500 ms delay outlasts the 1500 ms
  // read timeout.
  const Switch switches[] = {
      {"error reply", [](TRemoteTestServer& s) { s.errorReplies = true; }},
      {"dropped connection", [](TRemoteTestServer& s) { s.dropConnections = true; }},
      {"huge length", [](TRemoteTestServer& s) { s.lengthOverride = 0x7FFFFFF0; }},
      {"negative length", [](TRemoteTestServer& s) { s.lengthOverride = -5; }},
      {"length beyond the data", [](TRemoteTestServer& s) { s.lengthOverride = 4000; }},
      {"stalled past the timeout", [](TRemoteTestServer& s) { s.delayMs = 2500; }},
      {"inflating without end", [](TRemoteTestServer& s) { s.inflateBomb = true; }},
  };
  for (bool http : {false, true}) {
    for (const Switch& sw : switches) {
      SCOPED_TRACE(std::string(http ? "http " : "tcp ") + sw.name);
      const std::string host = http ? "127.0.0.1:" + std::to_string(server.HttpPort()) : "127.0.0.1";
      TQLRemote remote(host, server.TcpPort(), "user", "tarv7306", "", "");
      Tune(remote.Client());
      remote.Client().MaxReplySize = 1 << 20;
      remote.Client().ModeKey = "\\SOFTWARE\\Test\\hostile";
      // Connected (and the mode settled) before the server turns.
      ASSERT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
      sw.set(server);
      // Begins after the connection is made, so a line found in it comes from the failing
      // requests.
      quilltest::LogCapture log;
      // Two requests with different result types, as each has its own way of being empty.
      EXPECT_TRUE(remote.QLB_ReadItemCached("mainbook/mainbook", pub.siteIds[0]).empty());
      EXPECT_EQ(remote.QLDB_ReadChilds("mainbook/mainbook", -1).size(), 0u);
      // An error reply is a proper answer of the protocol, so it is the one case for which no log
      // line is demanded.
      if (std::string(sw.name) != "error reply") { EXPECT_FALSE(log.Lines().empty()); }
      // Resets all switches, whichever was set, so the read below and the next pass meet a normal
      // server.
      server.errorReplies = false;
      server.dropConnections = false;
      server.lengthOverride = 0;
      server.delayMs = 0;
      server.inflateBomb = false;
      // A well-behaved server is read again (over a new connection where needed).
      EXPECT_EQ(Str(remote.QLB_ReadItemCached("mainbook/mainbook", pub.siteIds[1])), "<doc>Kapitel zwei</doc>");
    }
  }
}

// Each request is logged with its name as the protocol's log spells it, and its book and
// scalar arguments.
TEST_F(RemoteBook, RequestsAreLoggedWithTheirNamesAndArguments) {
  RemotePublication pub("logged");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "", "");
  Tune(remote.Client());
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "requests.log", false);
  // Debug logging is switched on and the log file set up before the capture begins and the
  // requests are made.
  quilltest::LogCapture log;
  remote.QLB_LoadFileCached("mainbook/mainbook", "kap1.xml");
  remote.QLB_ReadItemCached("mainbook/mainbook", 1);
  remote.QLDB_ReadItem("mainbook/mainbook", 64);
  std::string words;
  remote.SearchKey("mainbook/mainbook", "haus", words, true, false);
  remote.SearchKey("mainbook/mainbook", "haus ODER baum", words, false, true);
  ResetLogStateForTests();
  // Other debug lines may stand between the requests, so only those beginning with "Request:" are
  // compared, in their order.
  std::vector<std::string> requests;
  for (const std::string& line : quilltest::DebugLines(log))
    if (line.starts_with("Request:")) requests.push_back(line);
  // The logged names are not always the method names: QLB_LoadFileCached appears without Cached,
  // and QLB_ReadtemCached is expected in just this spelling. Arguments are parted by commas
  // without quotes, and booleans read True or False.
  EXPECT_EQ(requests, (std::vector<std::string>{
                          "Request:QLB_LoadFile(mainbook/mainbook,kap1.xml)",
                          "Request:QLB_ReadtemCached(mainbook/mainbook,1)",
                          "Request:QLDB_ReadItem(mainbook/mainbook,64)",
                          "Request:SearchKey(mainbook/mainbook,haus,True,False)",
                          "Request:SearchKey(mainbook/mainbook,haus ODER baum,False,True)",
                      }));
}

TEST_F(RemoteBook, CredentialsAndRequestBytesAreNeverLogged) {
  RemotePublication pub("secret");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  server.password = "Geheimwort";
  // The log switches are global, so their values are saved here and put back before the checks.
  const bool debug = LogDebugEnabled, all = LogAllEnabled, info = LogInfoEnabled;
  LogDebugEnabled = LogAllEnabled = LogInfoEnabled = true;
  quilltest::LogCapture log;
  // A braced list in a range-for needs a single element type, hence the explicit std::string for
  // the first host.
  for (const std::string& host : {std::string("127.0.0.1"), "127.0.0.1:" + std::to_string(server.HttpPort())}) {
    TQLRemote remote(host, server.TcpPort(), "user", "Geheimwort", "", "");
    Tune(remote.Client());
    remote.Client().ModeKey = "\\SOFTWARE\\Test\\secret";
    EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
    // Breaks the connection on purpose, because error messages are where request data could slip
    // into the log.
    server.dropConnections = true;
    remote.QLB_ReadItemCached("mainbook/mainbook", 1);
    server.dropConnections = false;
  }
  LogDebugEnabled = debug;
  LogAllEnabled = all;
  LogInfoEnabled = info;
  // Without this the loop below would pass on an empty log.
  EXPECT_FALSE(log.Lines().empty());
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("Geheimwort"), std::string::npos) << line;
    EXPECT_EQ(line.find("POST_?"), std::string::npos) << line;
    // The digits are the first six letters, "Geheim", in the lower-case hex that GetFormURL
    // writes, so a password inside a hex-encoded request would be found too.
    EXPECT_EQ(line.find("47656865696d"), std::string::npos) << line;  // the password in hex
  }
  for (const auto& request : server.Requests()) EXPECT_EQ(request.target.find("POST_?"), std::string::npos);
}

TEST_F(RemoteBook, AServerProgramIsReachedOverHttpAfterAProbeOfItsWebServer) {
  RemotePublication pub("program");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  // The address names a program on the web server and carries its own port, so the port argument
  // is 0.
  TQLRemote remote("127.0.0.1:" + std::to_string(server.HttpPort()) + "/cgi/QUILLARIUM7Q7_CGI.EXE", 0, "user",
                   "tarv7306", "", "");
  Tune(remote.Client());
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
  EXPECT_TRUE(remote.Client().HTTPMode);
  EXPECT_TRUE(remote.Client().ServerProgram);
  const auto requests = server.Requests();
  ASSERT_GE(requests.size(), 2u);
  // The probe asks for index.html below the program's own path. The real request follows as a
  // POST.
  EXPECT_EQ(requests[0].target, "/cgi/QUILLARIUM7Q7_CGI.EXE/index.html");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].command, "qldb_countdocuments");
}

// Answers the transport's window from a script, as a reader would.
class TScriptedConnectHost : public IConnectHost {
 public:
  struct TWindow : IConnectWindow {
    TScriptedConnectHost& host;
    IConnectForm& form;
    TWindow(TScriptedConnectHost& h, IConnectForm& f) : host(h), form(f) {}
    // Keeps a copy of the form's state at each update, so a test can look through the whole
    // sequence afterwards.
    void Update() override { host.states.push_back(form.State()); }
  };
  std::unique_ptr<IConnectWindow> CreateConnectWindow(IConnectForm& form) override {
    this->form = &form;
    return std::make_unique<TWindow>(*this, form);
  }
  // Ignores the duration and returns at once, so scripted waits cost no time. The script runs only
  // when the proxy fields are shown and the repeat button can be pressed, as a reader could not
  // answer earlier.
  void WaitForMessages(std::chrono::milliseconds) override {
    ++waits;
    if (form && form->State().proxyVisible && form->State().repeatEnabled && onQuestion) onQuestion(*form);
  }
  IConnectForm* form = nullptr;
  std::vector<TConnectWindowState> states;
  // Counts every call, so a test can tell whether a later request waited again.
  int waits = 0;
  std::function<void(IConnectForm&)> onQuestion;
};

TEST_F(RemoteBook, AfterSevenAttemptsTheReaderIsAskedForAProxy) {
  RemotePublication pub("proxy");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  // Started only to obtain a port and then stopped, so that connecting to this port fails.
  TRemoteTestServer closed(pub.serverRoot, pub.Served());
  const int closedPort = closed.TcpPort();
  closed.Stop();

  // The server itself stands in for the proxy: it answers requests for any address.
  TScriptedConnectHost host;
  SetConnectHost(&host);
  TQLRemote remote("127.0.0.1", closedPort, "user", "tarv7306", "", "");
  Tune(remote.Client());
  remote.Client().ModeKey = "\\SOFTWARE\\Test\\proxy";
  bool nestedRefused = false;
  // Runs inside the outer countDocuments call, on the same client. The nested request has to
  // return 0 at once, since the outer one is still unfinished.
  host.onQuestion = [&](IConnectForm& form) {
    // A request from a message handled while this one waits is refused.
    nestedRefused = remote.QLDB_countDocuments("mainbook/mainbook") == 0;
    // The proxy is entered before the repeat click, so that the next attempt already uses it.
    form.ProxyEdited(true, "127.0.0.1", std::to_string(server.HttpPort()));
    form.bRepeatClick();
  };
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
  SetConnectHost(nullptr);
  EXPECT_TRUE(nestedRefused);
  EXPECT_TRUE(remote.Client().HTTPMode);
  EXPECT_EQ(remote.Client().ProxyInUse(), "127.0.0.1:" + std::to_string(server.HttpPort()));
  // The window's states are searched as a whole, because the question and the numbered attempt
  // appear at different moments.
  bool askedOnce = false, numbered = false;
  for (const auto& state : host.states) {
    askedOnce |= state.proxyVisible && state.repeatVisible;
    numbered |= state.visible && state.retryText == "2. Versuch";
  }
  EXPECT_TRUE(askedOnce);
  EXPECT_TRUE(numbered);
  EXPECT_FALSE(host.states.back().visible);
  // A proxy gets the full address in the request line. rfind with position 0 tests for a prefix.
  // The TCP port does not appear in it, as HTTP goes to the host text alone.
  for (const auto& request : server.Requests()) EXPECT_EQ(request.target.rfind("http://127.0.0.1/", 0), 0u);
  // The working mode is remembered in the user's settings.
  plat::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Test\\proxy"));
  EXPECT_EQ(reg.ReadInteger("HTTP"), 1);
  EXPECT_EQ(reg.ReadString("proxy"), "127.0.0.1:" + std::to_string(server.HttpPort()));
}

TEST_F(RemoteBook, ACancelIsFinal) {
  RemotePublication pub("cancel");
  TRemoteTestServer closed(pub.serverRoot, pub.Served());
  const int closedPort = closed.TcpPort();
  closed.Stop();
  TScriptedConnectHost host;
  host.onQuestion = [](IConnectForm& form) { form.bAbbrechenClick(); };
  SetConnectHost(&host);
  TQLRemote remote("127.0.0.1", closedPort, "user", "tarv7306", "", "");
  Tune(remote.Client());
  remote.Client().ModeKey = "\\SOFTWARE\\Test\\cancel";
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), 0);
  // Taken after the cancelled request. The second request must leave it unchanged, which shows
  // that it failed without trying or asking again.
  const int waits = host.waits;
  EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), 0);
  EXPECT_EQ(host.waits, waits);
  // The cancel also holds for a direct call to Connect, not only for requests.
  EXPECT_FALSE(remote.Client().Connect());
  SetConnectHost(nullptr);
}

// A server that takes the request and never answers: the wait shows in the busy strip (the
// page's, or the transport's own when the page shows none), the reader cancels it there,
// and the page's later requests give up at once instead of each waiting again.
TEST_F(RemoteBook, AReaderCancelsTheWaitForAServerThatDoesNotAnswer) {
  RemotePublication pub("silent");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  for (bool http : {false, true}) {
    for (bool pageStrip : {true, false}) {
      SCOPED_TRACE(std::string(http ? "http" : "tcp") + (pageStrip ? ", the page's strip" : ", no strip"));
      const std::string host = http ? "127.0.0.1:" + std::to_string(server.HttpPort()) : "127.0.0.1";
      TQLRemote remote(host, server.TcpPort(), "user", "tarv7306", "", "");
      Tune(remote.Client());
      // With no delay the transport turns to the busy strip from the start of the wait, so the
      // cancel at the third poll comes early.
      remote.Client().ReplyBusyDelay = std::chrono::milliseconds(0);
      // Connects while the server still answers, and leaves the count in the cache for the check
      // further down.
      ASSERT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
      EXPECT_EQ(remote.Client().HTTPMode, http);
      server.delayMs = 2500;

      THeadlessBusy busy;
      // The host must be in place before BeginBusy, which would otherwise have no host to make its
      // window.
      SetBusyHost(&busy);
      busy.pressCancelAtPoll = 3;
      if (pageStrip) BeginBusy("Seite wird geladen", true);
      const int64_t sent = remote.Client().SentCount();
      EXPECT_TRUE(remote.QLB_ReadItemCached("mainbook/mainbook", pub.siteIds[0]).empty());
      // A timeout would give an empty result as well; exactly three polls show that the cancel
      // ended the wait and that polling stopped with it.
      EXPECT_EQ(busy.polls, 3);
      // One window in either case: the transport shares the page's strip if there is one and makes
      // its own if not.
      EXPECT_EQ(busy.windowsMade, 1);
      // The page's strip stays open for its owner to end, while the transport's own is gone once
      // the request returns.
      EXPECT_EQ(BusyStrip() != nullptr, pageStrip);
      // The connection is given up with the request, so a late reply on it cannot be taken for the
      // answer to a later request.
      EXPECT_FALSE(remote.Client().TcpConnected());
      // The page goes on: its other requests send nothing; what is cached still comes.
      EXPECT_EQ(remote.QLDB_ReadChilds("mainbook/mainbook", -1).size(), 0u);
      EXPECT_TRUE(remote.QLB_ReadItemCached("mainbook/mainbook", pub.siteIds[1]).empty());
      EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), kDocuments);
      // Only the cancelled request was sent. The two after it came back empty unsent, and the
      // count came from the cache.
      EXPECT_EQ(remote.Client().SentCount(), sent + 1);
      if (pageStrip) EndBusy();
      SetBusyHost(nullptr);
      server.delayMs = 0;
    }
  }
}

// Notes every caption the busy strip shows.
class CaptionWindow : public IBusyWindow {
 public:
  explicit CaptionWindow(std::vector<std::string>& captions) : captions_(captions) {}
  void SetCancelVisible(bool) override {}
  void SetCancelEnabled(bool) override {}
  bool CancelEnabled() const override { return true; }
  void TakeMainWindowColour() override {}
  void SetCaption(const std::string& text) override { captions_.push_back(text); }
  void ShowNow() override {}
  void RepaintAndRaise() override {}
  void ShowWindow() override {}
  void HideWindow() override {}

 private:
  std::vector<std::string>& captions_;
};

class CaptionHost : public IBusyHost {
 public:
  std::unique_ptr<IBusyWindow> CreateBusyWindow(TFBusy&) override { return std::make_unique<CaptionWindow>(captions); }
  void ProcessMessages() override {}
  std::vector<std::string> captions;
};

// A large reply shows in the busy strip as the bytes come, over either connection.
TEST_F(RemoteBook, TheBusyStripCountsTheBytesOfAReplyAsTheyCome) {
  TPublicationModel model;
  TBookModel book;
  book.key = "mainbook/mainbook";
  book.folder = "mainbook";
  book.base = "mainbook";
  book.title = "Gross";
  book.config = "[Book]\r\nTitle=Gross\r\n";
  std::string large(300000, 'x');
  // Puts a changing letter at every 97th place, for example 'a' at 0 and 't' at 97 (97 % 26 is
  // 19). In a text of x alone, pieces swapped on the way would go unnoticed.
  for (size_t i = 0; i < large.size(); i += 97) large[i] = static_cast<char>('a' + i % 26);
  book.documents = {Doc("gross.txt", Bytes(large), false)};
  model.books = {book};
  const std::string root = quilltest::SubFolder("large_server");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  TRemoteTestServer server(root, {{"mainbook/mainbook", "mainbook\\mainbook"}});
  // The byte block's type and length come before the file's bytes.
  const int64_t replySize = 5 + static_cast<int64_t>(large.size());
  for (bool http : {false, true}) {
    SCOPED_TRACE(http ? "http" : "tcp");
    const std::string host = http ? "127.0.0.1:" + std::to_string(server.HttpPort()) : "127.0.0.1";
    TQLRemote remote(host, server.TcpPort(), "user", "tarv7306", "", "");
    Tune(remote.Client());
    // Connected first, so that only the reply's bytes are counted below.
    remote.QLDB_countDocuments("mainbook/mainbook");
    ASSERT_EQ(remote.Client().HTTPMode, http);
    ASSERT_TRUE(http || remote.Client().TcpConnected());
    CaptionHost busy;
    SetBusyHost(&busy);
    BeginBusy("Laden ", false);
    EXPECT_EQ(Str(remote.QLB_LoadFileCached("mainbook/mainbook", "gross.txt")), large);
    EndBusy();
    SetBusyHost(nullptr);
    std::vector<int64_t> counts;
    for (const std::string& caption : busy.captions) {
      // Takes the number behind the six characters of "Laden ", so "Laden 65536" gives 65536. The
      // bare caption has no number and is left out, since stoll would throw on it.
      if (caption.rfind("Laden ", 0) == 0 && caption.size() > 6) counts.push_back(std::stoll(caption.substr(6)));
    }
    ASSERT_FALSE(counts.empty());
    // The count may repeat but must not go back, and it has to end at the full size.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), replySize);
    // Over TCP the reply is read in pieces of 64 KiB, each of which shows.
    if (!http) {
      // 300005 bytes in pieces of 65536 make four full ones and a rest, so at least five counts.
      EXPECT_GE(counts.size(), 5u);
    }
  }
}

TEST_F(RemoteBook, RequestsFromOtherThreadsWaitForTheirTurn) {
  RemotePublication pub("threads");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "", "");
  Tune(remote.Client());
  remote.Client().CacheLimit = 0;  // every request goes to the server
  // Sized before the threads start, so each writes only its own element and the vector does not
  // move under them.
  std::vector<std::string> results(2);
  // The two threads ask for different documents through one client, so a reply handed to the wrong
  // thread would show up as foreign text in its result.
  auto read = [&](int index, int32_t siteId) {
    for (int i = 0; i < 20; ++i) results[index] += Str(remote.QLB_ReadItemCached("mainbook/mainbook", siteId)) + ";";
  };
  std::thread first(read, 0, pub.siteIds[0]);
  std::thread second(read, 1, pub.siteIds[1]);
  first.join();
  second.join();
  std::string expected0, expected1;
  for (int i = 0; i < 20; ++i) {
    expected0 += "<doc>Kapitel eins \xE4\xF6\xFC</doc>;";
    expected1 += "<doc>Kapitel zwei</doc>;";
  }
  EXPECT_EQ(results[0], expected0);
  EXPECT_EQ(results[1], expected1);
}

TEST_F(RemoteBook, RepliesAreDecodedByTheirFirstValue) {
  TQLRemote remote("127.0.0.1", 1, "user", "pw", "G", "P");
  HBArray reply;
  std::vector<HBArray> requests;
  // Replaces the connection: requests are noted, and the answer is whatever reply holds at that
  // moment, as it is captured by reference. Port 1 is never contacted.
  remote.Client().Exchange = [&](const HBArray& request, HBArray& out) {
    requests.push_back(request);
    out = reply;
    return true;
  };
  // Makes a reply out of whatever typed values the given function writes.
  auto value = [](auto write) {
    TMemoryStream stream;
    write(stream);
    return stream.Bytes();
  };
  // A hit list, then the mark words.
  reply = value([](TMemoryStream& s) {
    TStringList hits;
    hits.Add("mainbook/41");
    hits.Add("mainbook/86");
    WriteTypedStrings(s, &hits);
    WriteTypedString(s, "kapitel");
  });
  std::string words;
  // The reply's first value becomes the returned list and its second goes into words.
  auto hits = remote.SearchKey("mainbook", "Kapitel UND eins", words, false, true);
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->Text(), "mainbook/41\r\nmainbook/86\r\n");
  EXPECT_EQ(words, "kapitel");
  TMemoryStream expected;
  WriteTypedString(expected, "user|pw|g|p|searchkey|1");
  WriteTypedString(expected, "mainbook");
  WriteTypedString(expected, "Kapitel UND eins");
  WriteTypedBoolean(expected, false);
  WriteTypedBoolean(expected, true);
  EXPECT_EQ(requests.back(), expected.Bytes());

  // A reply of another kind, or an items value without items, is the empty result.
  EXPECT_EQ(remote.QLDB_countDocuments("b"), 0);
  // An items value of length zero must give a null item in one call and an empty list in the
  // other.
  reply = value([](TMemoryStream& s) { WriteTypedValue(s, vtItems, nullptr, 0); });
  EXPECT_EQ(remote.QLDB_ReadItem("b", 64), nullptr);
  EXPECT_TRUE(remote.QLDB_ReadChilds("b", 64).empty());
  reply = value([](TMemoryStream& s) { WriteTypedString(s, "x"); });
  EXPECT_TRUE(remote.QLB_ReadItemCached("b", 1).empty());
  // Name and bytes pairs after a file's bytes are passed over.
  reply = value([](TMemoryStream& s) {
    WriteTypedValue(s, vtBytes, "abc", 3);
    WriteTypedString(s, "bild.gif");
    WriteTypedValue(s, vtBytes, "zz", 2);
  });
  EXPECT_EQ(Str(remote.QLB_LoadFileCached("b", "a.xml")), "abc");
  // A reply that claims to be packed but is damaged is no reply.
  reply = {0x24, 0x07, 0x02, 0x20, 0x01, 0x02, 0x03};
  EXPECT_TRUE(remote.QLB_ReadItemCached("b", 2).empty());
}

TEST_F(RemoteBook, TheRememberedModeDecidesBeforeTheFirstAttempt) {
  RemotePublication pub("remembered");
  TRemoteTestServer server(pub.serverRoot, pub.Served());
  const std::string preset = pub.clientRoot + "Quillarium.cfg";
  // HTTP=1 with an empty proxy means HTTP without one. The section bears the book's name.
  quilltest::WriteFile(preset, "[mainbook]\r\nHTTP=1\r\nproxy=\r\n");
  for (bool fromSettings : {true, false}) {
    SCOPED_TRACE(fromSettings ? "user settings" : "product configuration");
    server.ClearRequests();
    TQLRemote remote("127.0.0.1", server.TcpPort(), "user", "tarv7306", "", "");
    Tune(remote.Client());
    // In the settings pass the configuration path points to a file this test does not create, so
    // only the settings can supply the mode. In the other pass Tune's new key has no settings yet,
    // so only the file can.
    remote.Client().ProductConfig = fromSettings ? pub.clientRoot + "none.cfg" : plat::FromNativePath(preset);
    if (fromSettings) {
      plat::TRegistry reg;
      // Written before the first request, since the mode is looked up then.
      ASSERT_TRUE(reg.OpenKey(remote.Client().ModeKey, true));
      reg.WriteInteger("HTTP", 1);
      reg.WriteString("proxy", "");
    }
    // HTTP goes to the host text alone (port 80 here, where nothing listens): no frame is sent.
    EXPECT_EQ(remote.QLDB_countDocuments("mainbook/mainbook"), 0);
    EXPECT_TRUE(remote.Client().HTTPMode);
    // The TCP port is open and would have answered, so an empty list shows that the remembered
    // mode was followed from the first attempt.
    EXPECT_TRUE(server.Requests().empty());
  }
  // The product configuration is read but not written to.
  EXPECT_EQ(quilltest::ReadFile(preset), "[mainbook]\r\nHTTP=1\r\nproxy=\r\n");
}

// Needs no client or server, as SystemProxy is static and depends on its argument and the
// environment.
TEST(RemoteProxy, TheEnvironmentNamesTheProxy) {
  struct Case {
    const char* httpProxy;
    const char* noProxy;
    const char* host;
    const char* expected;
  };
  // The proxy is reduced to host and port, without scheme, login or closing slash. An entry of
  // no_proxy has to match whole parts of the host name: "example" and ".example" cover
  // server.example, but "ample" starts inside a part and does not. The host's port is ignored, a
  // list may have spaces after its commas, and "*" exempts every host.
  const Case cases[] = {
      {"http://proxy.example:8080/", "", "server.example", "proxy.example:8080"},
      {"proxy.example:3128", "", "http://server.example/cgi", "proxy.example:3128"},
      {"http://proxy.example:8080", "server.example", "server.example", ""},
      {"http://proxy.example:8080", "localhost, .example", "server.example:7010", ""},
      {"http://proxy.example:8080", "example", "server.example", ""},
      {"http://proxy.example:8080", "ample", "server.example", "proxy.example:8080"},
      {"http://proxy.example:8080", "*", "server.example", ""},
      {"http://u:p@proxy.example:8080", "", "server.example", "proxy.example:8080"},
      {"", "", "server.example", ""},
  };
  // The environment belongs to the whole process. Each row overwrites both variables, so nothing
  // carries over from the row before, and both are removed after the loop for the sake of other
  // tests.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.httpProxy) + " / " + c.noProxy + " / " + c.host);
    ::setenv("http_proxy", c.httpProxy, 1);
    ::setenv("no_proxy", c.noProxy, 1);
    EXPECT_EQ(TFCorvanexClient::SystemProxy(c.host), c.expected);
  }
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
}

}  // namespace
