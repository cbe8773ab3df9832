// A remote book server's answer of any bytes: the HTTP head is parsed, and the body, as the
// reply of every command, goes through the transport (unpacking capped) and the client's
// decoding without a crash, an endless loop or an allocation beyond the caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/remote/remoteclient.h"
#include "platform/netclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::THttpAnswerHead head;
  if (plat::ParseHttpAnswerHead(text, head, nullptr) && (head.status < 0 || head.status > 999)) std::abort();

  TQLRemote remote("127.0.0.1", 1541, "user", "pw", "g", "p");
  TFCorvanexClient& client = remote.Client();
  client.MaxReplySize = 1 << 20;
  client.CacheLimit = 4096;
  const HBArray reply(data, data + size);
  client.Exchange = [&reply](const HBArray&, HBArray& out) {
    out = reply;
    return true;
  };
  const std::string book = "b";
  remote.LoadFileAsString("mainbook.cfg");
  remote.QLDB_getDocumentLinks(book, "p/");
  remote.QLDB_countDocuments(book);
  remote.QLDB_ReadItem(book, 1);
  remote.QLDB_ReadItemFromSiteID(book, 2);
  remote.QLDB_ReadChilds(book, -1);
  TStringList links;
  links.Add("a.xml");
  remote.QLDB_readTreeFromSiteIDs(book, &links, nullptr, true, false);
  remote.QLDB_ReadIDsFromLinks(book, links, true);
  remote.QLB_LoadFileCached(book, "a.xml");
  remote.QLB_ReadItemCached(book, 3);
  remote.QLB_ReadALTItem(book, 4);
  remote.QLB_ReadSiteIDs(book, "i.idx", 0, 3);
  remote.QLB_SearchPhonIDX(book, "w");
  remote.QLB_SearchRPhonIDX(book, "w");
  remote.QLB_SearchWordRootIDX(book, "w");
  remote.QLB_SearchWordFragIDX(book, "w");
  if (client.CacheBytes() > client.CacheLimit) std::abort();
  return 0;
}
