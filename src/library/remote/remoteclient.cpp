/*
 * Maps the book operations onto a request and reply exchange. An operation logs itself, lets Begin
 * write the header and book name, appends its arguments, and passes the stream to a helper that
 * calls Send and decodes the reply type it expects. The values carry no names, so the order of the
 * Write calls is the protocol and must match the server's. Send turns a lost connection, an empty
 * reply and a reply of another type into the same null, from which the empty results follow.
 */
#include "library/remote/remoteclient.h"

#include "core/logging.h"
#include "library/bookset/bookset.h"
#include "library/remote/valuecodec.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::Trim;

// Group and project name are lowercased once here, while user and password keep their case,
// because BuildHeader sends all four as stored.
TQLRemote::TQLRemote(std::string server, int32_t port, std::string user, std::string password, const std::string& group,
                     const std::string& projectName)
    : FServer(std::move(server)),
      FPort(port),
      FUser(std::move(user)),
      FPassword(std::move(password)),
      FGroup(AnsiLowerCase(group)),
      FProjectName(AnsiLowerCase(projectName)) {
  FClient.OnStatus = [](const std::string& text, bool) { LogDebug(text); };
  // The transport writes its own login for the heartbeat in ConnectionCheck and does not use
  // BuildHeader, so it needs the same user and password.
  FClient.CheckUser = FUser;
  FClient.CheckPassword = FPassword;
}

TQLRemote::TQLRemote(const TRemoteLogin& login)
    : TQLRemote(login.Server, login.Port, login.User, login.Password, login.Group, login.ProjectName) {}

std::unique_ptr<IRemoteBook> TQLRemote::Create(const TRemoteLogin& login) { return std::make_unique<TQLRemote>(login); }

// Joins login and command with bars: user "Ann", password "x", group "G1", project "P" and command
// "QLDB_ReadItem" give "Ann|x|g1|p|qldb_readitem|1". Trim reaches only the command part, so blanks
// in the login fields stay.
std::string TQLRemote::BuildHeader(const std::string& command) const {
  return FUser + "|" + FPassword + "|" + FGroup + "|" + FProjectName + "|" + Trim(AnsiLowerCase(command) + "|1");
}

// Send calls this before each request, so host and port are put back to the login's values each
// time. The mode flags are only switched on here, not off; HTTPMode may also have been set by an
// earlier Connect and is then left alone.
bool TQLRemote::PrepareClient() {
  FClient.Host = FServer;
  FClient.Port = FPort;
  const std::string lower = AnsiLowerCase(FServer);
  // A server given as a CGI or ISAPI program is reached through a web server, so requests must not
  // take the raw TCP route. ServerProgram makes Connect probe that web server for as long as
  // LoggedIn is false.
  if (lower.find("quillarium7q7_cgi.exe") != std::string::npos ||
      lower.find("quillarium7q7_isapi.dll") != std::string::npos) {
    FClient.HTTPMode = true;
    FClient.ServerProgram = true;
  }
  return true;
}

TMemoryStream TQLRemote::Begin(const std::string& command, const std::string* book) const {
  TMemoryStream request;
  WriteTypedString(request, BuildHeader(command));
  // With a null book the value is left out altogether, not written empty, so the first argument
  // follows the header directly.
  if (book) WriteTypedString(request, *book);
  return request;
}

std::unique_ptr<TMemoryStream> TQLRemote::Send(const TMemoryStream& request, uint8_t expected) {
  PrepareClient();
  std::unique_ptr<TMemoryStream> reply = FClient.Request(request);
  if (!reply || reply->Size() == 0) return nullptr;
  // The type byte is the first byte of the reply, so reading must start there wherever the
  // stream's position was left.
  reply->Seek(0);
  uint8_t type = 0;
  // An error reply has the type vtError and fails this test, so its text does not reach the
  // caller. On success the type byte is consumed, which is where the ReadTyped functions take
  // over.
  if (!ReadValueType(reply.get(), type) || type != expected) return nullptr;
  return reply;
}

std::string TQLRemote::StringReply(const TMemoryStream& request) {
  std::unique_ptr<TMemoryStream> reply = Send(request, vtString);
  return reply ? ReadTypedString(reply.get()) : std::string();
}

HBArray TQLRemote::BytesReply(const TMemoryStream& request) {
  // Pairs of a name and bytes may follow; they are not used.
  std::unique_ptr<TMemoryStream> reply = Send(request, vtBytes);
  return reply ? ReadTypedBytes(reply.get()) : HBArray();
}

// Null means failure, while a reply with empty text still gives a list object, so callers can tell
// no answer from no hits.
std::unique_ptr<TStringList> TQLRemote::ListReply(const TMemoryStream& request) {
  std::unique_ptr<TMemoryStream> reply = Send(request, vtStrings);
  if (!reply) return nullptr;
  auto list = std::make_unique<TStringList>();
  list->SetText(ReadTypedString(reply.get()));
  return list;
}

TQLDBItemList TQLRemote::ItemsReply(const TMemoryStream& request) {
  TQLDBItemList items;
  std::unique_ptr<TMemoryStream> reply = Send(request, vtItems);
  if (!reply) return items;
  std::unique_ptr<TMemoryStream> payload = ReadTypedStream(reply.get());
  if (!payload) return items;
  // Items are read until ReadFromStream refuses one. The refused object is dropped and those
  // before it are kept, so a break in the data shortens the list without failing the whole reply.
  for (;;) {
    auto item = std::make_unique<TQLDBItem>();
    if (!item->ReadFromStream(payload.get())) break;
    items.push_back(std::move(item));
  }
  return items;
}

// The operations for a single item also expect an item list as reply. The first item is moved out
// and the others are destroyed with the vector.
std::unique_ptr<TQLDBItem> TQLRemote::FirstItem(const TMemoryStream& request) {
  TQLDBItemList items = ItemsReply(request);
  if (items.empty()) return nullptr;
  return std::move(items.front());
}

std::string TQLRemote::LoadFileAsString(const std::string& path) {
  LogDebug("Request:LoadFileAsString(" + path + ")");
  TMemoryStream request = Begin("LoadFileAsString", nullptr);
  WriteTypedString(request, path);
  return StringReply(request);
}

std::string TQLRemote::QLDB_getDocumentLinks(const std::string& book, const std::string& prefix) {
  LogDebug("Request:QLDB_getDocumentLinks(" + book + "," + prefix + ")");
  TMemoryStream request = Begin("QLDB_getDocumentLinks", &book);
  WriteTypedString(request, prefix);
  return StringReply(request);
}

int32_t TQLRemote::QLDB_countDocuments(const std::string& book) {
  LogDebug("Request:QLDB_countDocuments(" + book + ")");
  TMemoryStream request = Begin("QLDB_countDocuments", &book);
  std::unique_ptr<TMemoryStream> reply = Send(request, vtInteger);
  // A failed request and a book without documents both come out as 0.
  return reply ? ReadTypedInteger(reply.get()) : 0;
}

std::unique_ptr<TQLDBItem> TQLRemote::QLDB_ReadItem(const std::string& book, int32_t itemId) {
  LogDebug("Request:QLDB_ReadItem(" + book + "," + std::to_string(itemId) + ")");
  TMemoryStream request = Begin("QLDB_ReadItem", &book);
  WriteTypedInteger(request, itemId);
  return FirstItem(request);
}

std::unique_ptr<TQLDBItem> TQLRemote::QLDB_ReadItemFromSiteID(const std::string& book, int32_t siteId) {
  LogDebug("Request:QLDB_ReadItemFromSiteID(" + book + "," + std::to_string(siteId) + ")");
  TMemoryStream request = Begin("QLDB_ReadItemFromSiteID", &book);
  WriteTypedInteger(request, siteId);
  return FirstItem(request);
}

TQLDBItemList TQLRemote::QLDB_ReadChilds(const std::string& book, int32_t itemId) {
  LogDebug("Request:QLDB_ReadChilds(" + book + "," + std::to_string(itemId) + ")");
  TMemoryStream request = Begin("QLDB_ReadChilds", &book);
  WriteTypedInteger(request, itemId);
  return ItemsReply(request);
}

TQLDBItemList TQLRemote::QLDB_readTreeFromSiteIDs(const std::string& book, const TStringList* hits,
                                                  const TStringList* resolved, bool sort, bool clearLinks) {
  LogDebug("Request:QLDB_readTreeFromSiteIDs(" + book + ",...)");
  TMemoryStream request = Begin("QLDB_readTreeFromSiteIDs", &book);
  // Both lists go out before both flags. Swapping two values of one type would still decode but
  // change their meaning.
  WriteTypedStrings(request, hits);
  WriteTypedStrings(request, resolved);
  WriteTypedBoolean(request, sort);
  WriteTypedBoolean(request, clearLinks);
  return ItemsReply(request);
}

std::unique_ptr<TStringList> TQLRemote::QLDB_ReadIDsFromLinks(const std::string& book, const TStringList& links,
                                                              bool exact) {
  LogDebug("Request:QLDB_ReadIDsFromLinks(" + book + ",...)");
  TMemoryStream request = Begin("QLDB_ReadIDsFromLinks", &book);
  WriteTypedStrings(request, &links);
  WriteTypedBoolean(request, exact);
  return ListReply(request);
}

HBArray TQLRemote::QLB_LoadFileCached(const std::string& book, const std::string& name) {
  LogDebug("Request:QLB_LoadFile(" + book + "," + name + ")");
  TMemoryStream request = Begin("QLB_LoadFileCached", &book);
  WriteTypedString(request, name);
  return BytesReply(request);
}

HBArray TQLRemote::QLB_ReadItemCached(const std::string& book, int32_t siteId) {
  LogDebug("Request:QLB_ReadtemCached(" + book + "," + std::to_string(siteId) + ")");
  TMemoryStream request = Begin("QLB_ReadItemCached", &book);
  WriteTypedInteger(request, siteId);
  return BytesReply(request);
}

HBArray TQLRemote::QLB_ReadALTItem(const std::string& book, int32_t siteId) {
  LogDebug("Request:QLB_ReadALTItem(" + book + "," + std::to_string(siteId) + ")");
  TMemoryStream request = Begin("QLB_ReadALTItem", &book);
  WriteTypedInteger(request, siteId);
  return BytesReply(request);
}

std::unique_ptr<TStringList> TQLRemote::QLB_ReadSiteIDs(const std::string& book, const std::string& indexFile,
                                                        int32_t offset, int32_t count) {
  LogDebug("Request:QLB_ReadSiteIDs(" + book + "," + indexFile + "," + std::to_string(offset) + "," +
           std::to_string(count) + ")");
  TMemoryStream request = Begin("QLB_ReadSiteIDs", &book);
  WriteTypedString(request, indexFile);
  WriteTypedInteger(request, offset);
  WriteTypedInteger(request, count);
  return ListReply(request);
}

// The four index searches differ only in the command, which goes into the log as given and into
// the header in lower case.
std::unique_ptr<TStringList> TQLRemote::WordLookup(const char* command, const std::string& book,
                                                   const std::string& word) {
  LogDebug(std::string("Request:") + command + "(" + book + "," + word + ")");
  TMemoryStream request = Begin(command, &book);
  WriteTypedString(request, word);
  return ListReply(request);
}

std::unique_ptr<TStringList> TQLRemote::QLB_SearchPhonIDX(const std::string& book, const std::string& word) {
  return WordLookup("QLB_SearchPhonIDX", book, word);
}

std::unique_ptr<TStringList> TQLRemote::QLB_SearchRPhonIDX(const std::string& book, const std::string& word) {
  return WordLookup("QLB_SearchRPhonIDX", book, word);
}

std::unique_ptr<TStringList> TQLRemote::QLB_SearchWordRootIDX(const std::string& book, const std::string& word) {
  return WordLookup("QLB_SearchWordRootIDX", book, word);
}

std::unique_ptr<TStringList> TQLRemote::QLB_SearchWordFragIDX(const std::string& book, const std::string& word) {
  return WordLookup("QLB_SearchWordFragIDX", book, word);
}

std::unique_ptr<TStringList> TQLRemote::SearchKey(const std::string& book, const std::string& query,
                                                  std::string& hitWords, bool noSearch, bool mergeById) {
  // Cleared before anything can fail, so the caller does not keep the words of an earlier search.
  hitWords.clear();
  LogDebug("Request:SearchKey(" + book + "," + query + "," + (noSearch ? "True" : "False") + "," +
           (mergeById ? "True" : "False") + ")");
  TMemoryStream request = Begin("SearchKey", &book);
  WriteTypedString(request, query);
  WriteTypedBoolean(request, noSearch);
  WriteTypedBoolean(request, mergeById);
  // ListReply does not fit here because it drops the stream, and a second value behind the list is
  // still to be read.
  std::unique_ptr<TMemoryStream> reply = Send(request, vtStrings);
  if (!reply) return nullptr;
  auto list = std::make_unique<TStringList>();
  list->SetText(ReadTypedString(reply.get()));
  uint8_t type = 0;
  // The marked words are optional: if no value follows, or one of another type, the list is still
  // returned and hitWords stays empty.
  if (ReadValueType(reply.get(), type) && type == vtString) hitWords = ReadTypedString(reply.get());
  return list;
}
