/*
 * Exercises the HTTP text parsers, the TCP connection and the proxy exception rules with literal
 * inputs, so no server has to answer. Tables of cases drive the URL and exception checks, while
 * the answer heads are parsed one after another into the same struct. The connection test uses
 * addresses that must fail, then checks that the unconnected object refuses to transfer.
 */
#include "platform/netclient.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrl, Parts) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://server.example", true, "server.example", 80, "/"},
      {"HTTP://server.example:8080/cgi/prog.exe?x=1", true, "server.example", 8080, "/cgi/prog.exe?x=1"},
      {"http://[::1]:7010/p", true, "::1", 7010, "/p"},
      {"http://127.0.0.1:0/", false, "", 0, ""},
      {"http://127.0.0.1:70000/", false, "", 0, ""},
      {"http://user:pw@server.example/", false, "", 0, ""},
      {"https://server.example/", false, "", 0, ""},
      {"http:///path", false, "", 0, ""},
      {"http://server.example/a b", false, "", 0, ""},
      {"http://server.example/a\r\nX: y", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    plat::THttpUrl url;
    ASSERT_EQ(plat::ParseHttpUrl(c.url, url), c.ok);
    // The host, port and path columns count only for accepted URLs; what a refused one leaves in
    // url is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
  }
}

TEST(HttpAnswerHead, StatusLengthAndRedirect) {
  plat::THttpAnswerHead head;
  // Header names match in any case and blanks around a value are dropped, so "content-LENGTH:  12
  // " gives 12. The last header needs no closing line break.
  ASSERT_TRUE(plat::ParseHttpAnswerHead("HTTP/1.1 302 Found\r\ncontent-LENGTH:  12 \r\nLocation: /neu\r\nX-Other: 1",
                                        head, nullptr));
  EXPECT_EQ(head.status, 302);
  EXPECT_EQ(head.contentLength, 12);
  EXPECT_EQ(head.location, "/neu");
  EXPECT_FALSE(head.chunked);

  // head still holds 12 from the redirect, so -1 shows both that parsing resets the length and
  // that -1 stands for an answer without one.
  ASSERT_TRUE(plat::ParseHttpAnswerHead("HTTP/1.0 200 OK", head, nullptr));
  EXPECT_EQ(head.contentLength, -1);
  ASSERT_TRUE(plat::ParseHttpAnswerHead("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", head, nullptr));
  EXPECT_TRUE(head.chunked);

  for (const char* bad :
       {"", "HTTP/1.0", "HTTP/1.0 2x0 OK", "FTP/1.0 200 OK", "HTTP/1.0 200 OK\r\nContent-Length: -5",
        "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999", "HTTP/1.0 200 OK\r\nContent-Length:"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(plat::ParseHttpAnswerHead(bad, head, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(TcpConnection, RefusedAndUnresolvableAddressesFailAtOnce) {
  plat::TTcpConnection connection;
  std::string error;
  // The deadline is a point in time, not a duration, so the calls below share the same five
  // seconds.
  const auto deadline = plat::NetClock::now() + std::chrono::seconds(5);
  EXPECT_FALSE(connection.Connect("127.0.0.1", 0, deadline, {}, &error));
  EXPECT_FALSE(connection.Connect("host name with blanks", 80, deadline, {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(connection.Connected());
  char byte;
  EXPECT_FALSE(connection.ReceiveExact(&byte, 1, deadline, &error));
  EXPECT_FALSE(connection.SendAll("x", 1, deadline, &error));
}

// The exception lists of a proxy: the environment's no_proxy and the desktop's ignored hosts
// take the same forms.
TEST(ProxyExceptions, HostsDomainsPortsAndNetworks) {
  struct Case {
    std::vector<std::string> list;
    const char* host;
    bool covered;
  } cases[] = {
      {{"localhost", "127.0.0.1"}, "127.0.0.1", true},
      {{"LocalHost"}, "localhost", true},
      {{"127.0.0.1:8080"}, "127.0.0.1", true},
      {{"127.0.0.0/8"}, "127.4.5.6", true},
      {{"127.0.0.0/8"}, "128.0.0.1", false},
      {{"10.0.0.0/8", "192.168.0.0/16"}, "192.168.7.1", true},
      {{"127.0.0.0/33"}, "127.0.0.1", false},
      {{"127.0.0.0/8"}, "localhost", false},
      {{".example.org"}, "www.example.org", true},
      {{"example.org"}, "www.example.org", true},
      {{"example.org"}, "badexample.org", false},
      {{"::1"}, "::1", true},
      {{"[::1]"}, "::1", true},
      {{"*"}, "anything", true},
      {{"", " "}, "localhost", false},
      {{}, "localhost", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ProxyExceptionCovers(c.list, c.host), c.covered) << c.host;
  // Here user information is skipped, whereas ParseHttpUrl refuses a URL that has it.
  EXPECT_EQ(plat::UrlHostOf("http://leser@127.0.0.1:8080/a/b?x#y"), "127.0.0.1");
  EXPECT_EQ(plat::UrlHostOf("http://[::1]:80/"), "::1");
  EXPECT_EQ(plat::UrlHostOf("HTTP://LocalHost/"), "localhost");
}

TEST(ProxyExceptions, TheDesktopSettingsAsGsettingsPrintsThem) {
  using V = std::vector<std::string>;
  EXPECT_EQ(plat::ParseGSettingsStrings("'manual'\n"), V{"manual"});
  EXPECT_EQ(plat::ParseGSettingsStrings("['localhost', '127.0.0.0/8', '::1']\n"), (V{"localhost", "127.0.0.0/8", "::1"}));
  // An empty array gives no strings, but a quoted empty value gives one empty string, so the two
  // stay distinguishable.
  EXPECT_EQ(plat::ParseGSettingsStrings("@as []\n"), V{});
  EXPECT_EQ(plat::ParseGSettingsStrings("8080\n"), V{"8080"});
  EXPECT_EQ(plat::ParseGSettingsStrings("''\n"), V{""});
  EXPECT_EQ(plat::ParseGSettingsStrings("'it\\'s'"), V{"it's"});
}

}  // namespace
