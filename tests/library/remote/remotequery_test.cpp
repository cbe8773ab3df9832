// Queries on a book that lives on a remote server: the server evaluates them over its copy
// of the publication, and the reader gets the hits and hit words a local reader gets.
#include <gtest/gtest.h>

#include <functional>

#include "core/connectwindow.h"
#include "library/bookset/bookset.h"
#include "library/remote/remoteclient.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "publisher/queryoracle.h"
#include "publisher/writers.h"
#include "support/query_fixtures.h"
#include "support/remote_server.h"
#include "support/test_support.h"

namespace {

using namespace publisher;
using quilltest::TRemoteTestServer;
using V = std::vector<std::string>;

// The name the book goes by on both sides: the server lists it under this string, the local and
// remote sets add it so, and it travels as the second value of each expected request.
constexpr char kBook[] = "mainbook/mainbook";

// The entries in list order; "nil" for no list. Weights stay out: a list value carries
// none over the wire.
V Entries(const TStringList* list) {
  // Keeps a missing list apart from an empty one: null gives {"nil"} and a list without entries
  // gives {}. The tests rely on the difference, since the two travel as different reply types.
  if (!list) return {"nil"};
  V out;
  for (int i = 0; i < list->Count(); ++i) out.push_back((*list)[i]);
  return out;
}

// What a query is judged by. Two outcomes are equal only if the entries match in number and order
// and the hit words match byte for byte.
struct TOutcome {
  V entries;
  std::string hitWords;
  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

// GoogleTest finds this by argument lookup and uses it to print a failed comparison. Entries 10
// and 20 come out as "[10 20 ] words " and then the hit words.
std::ostream& operator<<(std::ostream& out, const TOutcome& outcome) {
  out << "[";
  for (const std::string& entry : outcome.entries) out << entry << " ";
  return out << "] words " << outcome.hitWords;
}

// Runs one query on a local or a remote search alike, so both sides go through the same steps. The
// hit words are a field of the search object that outlives a query, so they are cleared first;
// otherwise words from an earlier query could pass for this one's. The list is owned here and
// freed after its entries are copied.
TOutcome Ask(TQLIndexSearch& search, const std::string& query, bool parseOnly = false, bool mergeById = true) {
  search.FHitWords.clear();
  std::unique_ptr<TStringList> hits = search.EvaluateQuery(query, nullptr, parseOnly, mergeById).TakeText();
  return {Entries(hits.get()), search.FHitWords};
}

using TVerify = decltype(TQLIndexSearch::OnVerifyDocument);

// A document check that fails some candidates, the same for both sides.
TVerify Verify() {
  return [](TQLIndexSearch*, const std::string& item, const std::string& first, const std::string& second, bool& found,
            bool exact) {
    // A hash of the item, both terms and the exact flag decides, so the verdict depends on the
    // arguments alone and not on call order or side. Remainder 0 of 4 fails, which rejects roughly
    // one candidate in four. std::hash need only repeat within one run of the program, and that is
    // enough because both sides are compared in the same run.
    found = std::hash<std::string>{}(std::string(HitKey(item)) + "|" + VerifyText(first) + "|" + VerifyText(second) +
                                     (exact ? "E" : "N")) %
                4 !=
            0;
  };
}

// One publication, read locally from the server's folder, and served.
struct TServedPublication {
  std::string serverRoot;  // native, ending in '/'
  std::string clientRoot;
  std::unique_ptr<TBookSet> local;
  std::unique_ptr<TRemoteTestServer> server;

  // Writes the publication first, then opens it locally, then serves the same folder, so both
  // sides read the same files. Both get the same document check before a query runs. The write is
  // tested with EXPECT because the fatal ASSERT form cannot be used in a constructor.
  TServedPublication(const std::string& name, const TPublicationModel& model) {
    serverRoot = quilltest::SubFolder(name + "_server");
    clientRoot = quilltest::SubFolder(name + "_client");
    std::string error;
    EXPECT_TRUE(WritePublication(model, serverRoot, &error)) << error;
    local = std::make_unique<TBookSet>(plat::FromNativePath(serverRoot));
    local->AddBook(plat::FromNativePath(serverRoot) + "mainbook\\mainbook", kBook);
    LocalSearch().OnVerifyDocument = Verify();
    server = std::make_unique<TRemoteTestServer>(serverRoot,
                                                 std::vector<quilltest::TServedBook>{{kBook, "mainbook\\mainbook"}});
    server->verifyDocument = Verify();
  }

  TQLIndexSearch& LocalSearch() const { return *local->Book(0).IndexSearch; }

  // A book set whose main book is the server's, reached over TCP or over HTTP. The hostile
  // cases wait briefly; the others long enough for a deep query on a slow, busy machine.
  std::unique_ptr<TBookSet> OpenRemote(bool http, std::chrono::milliseconds readTimeout = std::chrono::seconds(20)) const {
    // Over HTTP the port is part of the host text and Port is 0; over TCP the host stands alone
    // and Port holds the number.
    const std::string host = http ? "127.0.0.1:" + std::to_string(server->HttpPort()) : "127.0.0.1";
    const int port = http ? 0 : server->TcpPort();
    // The configuration is on disk before the set is made for that folder. Each call overwrites
    // the same file, so the latest transport chosen is the one it holds.
    quilltest::WriteFile(clientRoot + "Quillarium.cfg", "[Quillarium]\r\nProjectName=Probe\r\n[mainbook]\r\nServer=" +
                                                            host + "\r\nPort=" + std::to_string(port) + "\r\n");
    auto set = std::make_unique<TBookSet>(plat::FromNativePath(clientRoot));
    // Installed before AddBook, because the checks straight after that call already expect the
    // remote to exist. The timeout is captured by value, as the callback outlives this function's
    // parameter.
    set->OnCreateRemote = [readTimeout](const TRemoteLogin& login) {
      auto remote = std::make_unique<TQLRemote>(login);
      // One counter serves all calls, in every test of the run, so no two clients share a mode
      // key.
      static int serial = 0;
      TFCorvanexClient& client = remote->Client();
      // Each transport remembers its mode apart.
      client.ModeKey = "\\SOFTWARE\\Test\\query" + std::to_string(++serial);
      client.ReadTimeout = readTimeout;
      client.AttemptTime = std::chrono::milliseconds(500);
      client.PollInterval = std::chrono::milliseconds(5);
      return std::unique_ptr<IRemoteBook>(std::move(remote));
    };
    set->AddBook(plat::FromNativePath(clientRoot) + "mainbook\\mainbook", kBook);
    EXPECT_FALSE(set->Book(0).IsLocal);
    EXPECT_NE(set->Book(0).Remote, nullptr);
    return set;
  }
};

// Shifting puts the low byte first whatever the machine's own byte order: 300, which is 0x12C,
// becomes 2C 01 00 00.
std::string Le32(uint32_t n) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(n >> (8 * i));
  return out;
}

// One type byte, a four-byte length, then the payload. Type 5 with "haus" takes nine bytes: 05, 04
// 00 00 00, and the four letters. An empty payload still takes five.
std::string Value(uint8_t type, const std::string& payload) {
  return std::string(1, static_cast<char>(type)) + Le32(static_cast<uint32_t>(payload.size())) + payload;
}

class RemoteQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConnectHost(nullptr);
    InitCharWrapTable();
  }
};

TEST_F(RemoteQuery, RequestAndReplyHaveTheirWireForm) {
  TServedPublication pub("wire", quilltest::ExampleModel());
  std::unique_ptr<TBookSet> remote = pub.OpenRemote(false);
  TQLIndexSearch& search = *remote->Book(0).IndexSearch;
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and the b and a of "baum" are such digits.
  const std::string query =
      "haus\xFF"
      "baum ODER garten";
  const TOutcome expected = Ask(pub.LocalSearch(), query);
  ASSERT_FALSE(expected.entries.empty());
  ASSERT_EQ(expected.hitWords,
            "haus\xFF"
            "baum");

  // Forgets whatever opening the book may have sent, so that exactly one request must remain after
  // the query.
  pub.server->ClearRequests();
  EXPECT_EQ(Ask(search, query), expected);
  const std::vector<quilltest::TServedRequest> requests = pub.server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, "searchkey");
  // Header, book, query, NoSearch false, MergeById true.
  const std::string request = Value(5, "user|tarv7306|||searchkey|1") + Value(5, kBook) + Value(5, query) +
                              Value(11, std::string(1, '\0')) + Value(11, std::string(1, '\1'));
  EXPECT_EQ(requests[0].bytes, request);

  // The list's text, each line ended by CR LF, then the hit words.
  std::string lines;
  // The last entry gets its CR LF too: entries 10 and 20 give "10\r\n20\r\n".
  for (const std::string& entry : expected.entries) lines += entry + "\r\n";
  quilltest::TServedRequest seen;
  // The bytes are handed straight to the server's answering code, past the client, so the raw
  // reply can be compared.
  EXPECT_EQ(pub.server->Answer(request, seen), Value(7, lines) + Value(5, expected.hitWords));
  // No hits: an empty list value, then the words all the same.
  const std::string nothing = "haus UND gartenhaus";
  const TOutcome none = Ask(pub.LocalSearch(), nothing);
  ASSERT_EQ(none.entries, V{});
  const std::string asked = Value(5, "user|tarv7306|||searchkey|1") + Value(5, kBook) + Value(5, nothing) +
                            Value(11, std::string(1, '\0')) + Value(11, std::string(1, '\1'));
  EXPECT_EQ(pub.server->Answer(asked, seen), Value(7, "") + Value(5, none.hitWords));
  // No list at all: an error value, which the client turns into none.
  const std::string field = Value(5, "user|tarv7306|||searchkey|1") + Value(5, kBook) + Value(5, "titel:") +
                            Value(11, std::string(1, '\0')) + Value(11, std::string(1, '\1'));
  // The cast matters where char is signed: 0xAA would otherwise read as -86 and never equal 170.
  // at(0) throws on an empty reply instead of reading past it.
  EXPECT_EQ(static_cast<uint8_t>(pub.server->Answer(field, seen).at(0)), 0xAA);
  EXPECT_EQ(Ask(search, "titel:").entries, V{"nil"});
}

TEST_F(RemoteQuery, TheWorkedExamplesAnswerAsLocally) {
  TServedPublication pub("examples", quilltest::ExampleModel());
  // The defaults let most rows give only the query; a row such as {"garten*", false, false} turns
  // off merging by id.
  struct Case {
    std::string query;
    bool parseOnly = false;
    bool mergeById = true;
  };
  const Case cases[] = {
      {"haus baum"},
      {"haus ODER baum"},
      {"haus NICHT baum"},
      {"NICHT baum"},
      {"haus ODER NICHT baum"},
      {"haus ODER baum UND garten"},
      {"haus und baum"},
      {"haus UND"},
      {"UND"},
      {""},
      {"( haus ODER baum ) UND garten"},
      {"garten (haus ODER baum)"},
      {"( haus ODER baum"},
      {"titel:haus"},
      {"titel:titel:baum"},
      {"jahr:>=2000"},
      {"jahr:<2000 ODER jahr:2010"},
      {"jahr:[1990,2010]"},
      {"jahr:[#1]"},
      {"[haus,baum]"},
      {"titel: ( haus baum )"},
      {"titel: ( haus ODER baum ) ODER garten"},
      {"titel: (haus baum)"},
      {"\"gart(en)\""},
      {"gart(en)"},
      {"garten*"},
      {"*haus"},
      {"*hausb*"},
      {"h*s"},
      {"g*haus"},
      {"titel:"},
      // The document checks run on the server.
      {"haus NAHE c"},
      {"haus NAHE c hausbau"},
      {"haus EXAKT c hausbau"},
      {"haus\xFF"
       "baum"},
      {"garten ODER haus\xFF"
       "baum"},
      // The switches travel with the query.
      {"haus ODER baum", true},
      {"haus ODER hausbau", false, false},
      {"garten*", false, false},
      // Malformed queries find what they can.
      {"\"haus"},
      {")"},
      {"((("},
      {"titel: ("},
      {"[#"},
      {"\x01\xFD\xFE"},
      // Deeper than the evaluator follows; long enough to go by POST over HTTP.
      {std::string(1000, '(') + "haus"},
      {"( ( haus ) )"},
  };
  // The local answers are worked out once and serve as the yardstick for all four pairings of
  // transport and compression.
  std::vector<TOutcome> expected;
  for (const Case& c : cases) expected.push_back(Ask(pub.LocalSearch(), c.query, c.parseOnly, c.mergeById));
  // Fixed answers guard against both sides being wrong alike. In this model haus is in 10, 20 and
  // 30 and baum in 20 and 40, so "haus baum" leaves 20. The next check reads the last row, so a
  // case added at the end would break it.
  ASSERT_EQ(expected[0].entries, V{"20"});
  ASSERT_EQ(expected.back().entries, (V{"10", "20", "30"}));

  for (bool http : {false, true}) {
    for (bool compress : {false, true}) {
      SCOPED_TRACE(std::string(http ? "http" : "tcp") + (compress ? " compressed" : ""));
      pub.server->compress = compress;
      std::unique_ptr<TBookSet> remote = pub.OpenRemote(http);
      TQLIndexSearch& search = *remote->Book(0).IndexSearch;
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Ask(search, c.query, c.parseOnly, c.mergeById), expected[i]) << c.query;
      }
    }
  }
}

TEST_F(RemoteQuery, RandomQueriesAnswerAsLocally) {
  // The fixed seed repeats the same publications and queries on each run. They all draw from this
  // one generator, so an extra draw changes everything after it.
  TRandom random(20261215);
  for (int round = 0; round < 4; ++round) {
    // The flag and the transport alternate together: rounds 0 and 2 pass true and use TCP, rounds
    // 1 and 3 pass false and use HTTP.
    const TPublicationModel model = RandomSearchPublication(random, round % 2 == 0);
    TServedPublication pub("random" + std::to_string(round), model);
    const bool http = round % 2 == 1;
    std::unique_ptr<TBookSet> remote = pub.OpenRemote(http);
    TQLIndexSearch& search = *remote->Book(0).IndexSearch;
    int found = 0;
    for (int q = 0; q < 25; ++q) {
      const std::string text = RenderQuery(RandomQuery(random, model.books[0]));
      // Queries 0, 5, 10, 15 and 20 of each round run without merging by id.
      const bool mergeById = q % 5 != 0;
      const TOutcome expected = Ask(pub.LocalSearch(), text, false, mergeById);
      // Neither a missing list nor an empty one counts as found; at least six of the 25 queries
      // must have real hits.
      if (expected.entries != V{"nil"} && !expected.entries.empty()) ++found;
      EXPECT_EQ(Ask(search, text, false, mergeById), expected) << "round " << round << ": " << text;
    }
    // Queries that find nothing would prove little.
    EXPECT_GT(found, 5) << "round " << round;
  }
}

TEST_F(RemoteQuery, HostileServersGiveNoHits) {
  TServedPublication pub("hostile", quilltest::ExampleModel());
  const TOutcome expected = Ask(pub.LocalSearch(), "haus ODER baum");
  ASSERT_EQ(expected.entries, (V{"10", "20", "30", "40"}));
  // Each entry changes one field of the shared server. A new entry that touches another field also
  // needs a reset at the end of the loop body.
  struct Switch {
    const char* name;
    std::function<void(TRemoteTestServer&)> set;
  };
  const Switch switches[] = {
      {"error reply", [](TRemoteTestServer& s) { s.errorReplies = true; }},
      {"dropped connection", [](TRemoteTestServer& s) { s.dropConnections = true; }},
      {"huge length", [](TRemoteTestServer& s) { s.lengthOverride = 0x7FFFFFF0; }},
      {"length beyond the data", [](TRemoteTestServer& s) { s.lengthOverride = 4000; }},
      {"stalled past the timeout", [](TRemoteTestServer& s) { s.delayMs = 2500; }},
  };
  for (bool http : {false, true}) {
    for (const Switch& sw : switches) {
      SCOPED_TRACE(std::string(http ? "http " : "tcp ") + sw.name);
      // The 1500 ms limit lies below the 2500 ms stall, so that case runs out of time; the default
      // of 20 seconds would wait the stall out.
      std::unique_ptr<TBookSet> remote = pub.OpenRemote(http, std::chrono::milliseconds(1500));
      TQLIndexSearch& search = *remote->Book(0).IndexSearch;
      // Connected (and the mode settled) before the server turns.
      ASSERT_EQ(Ask(search, "baum").entries, (V{"20", "40"}));
      sw.set(*pub.server);
      // Ask would clear the words itself, so the query is made directly with old words in place.
      // They must be gone afterwards, which shows that a failed query empties them.
      search.FHitWords = "left over";
      std::unique_ptr<TStringList> hits = search.EvaluateQuery("haus ODER baum", nullptr, false, true).TakeText();
      // A failure may show as no list or as an empty one; both are accepted.
      EXPECT_TRUE(!hits || hits->Count() == 0) << Entries(hits.get()).size();
      EXPECT_EQ(search.FHitWords, "");
      // The server is shared by all passes, so it must behave again before the repeat query below
      // and before the next pass connects.
      pub.server->errorReplies = false;
      pub.server->dropConnections = false;
      pub.server->lengthOverride = 0;
      pub.server->delayMs = 0;
      // The failure was not remembered: the same query is asked again and answered.
      EXPECT_EQ(Ask(search, "haus ODER baum"), expected);
    }
  }
}

}  // namespace
