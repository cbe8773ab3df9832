/*
 * Gives a viewer the address of a book's file, or puts the files behind a link on disk.
 * GetExternalDocument chooses the way: with the local server in use, ServeFile builds a URL that
 * carries a fresh token; otherwise ExtractChildren writes the child files below the private
 * temporary folder and the returned address is empty. FSession and FServerPort keep the token and
 * port of the latest request for a URL. SiteIDToLink stands apart from both and turns a site id
 * into a link of book, target, anchor and query.
 */
#include "library/served/servedfiles.h"

#include <filesystem>
#include <optional>

#include "core/globals.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "library/served/pdfmarking.h"
#include "library/served/servedtokens.h"
#include "platform/files.h"
#include "platform/filestream.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "platform/text.h"

using plat::LowerCase;

namespace {

constexpr char kMainBook[] = "mainbook/mainbook";
constexpr char kHex[] = "0123456789ABCDEF";

// Works on single Windows-1252 bytes, so 0xE4 becomes "%E4". The unsigned copy matters: char may
// be signed, and both the test for 128 and the shift would then go wrong.
std::string Encode(std::string_view text, std::string_view special) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 128 || special.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Compares text only, so both paths must already be free of symbolic links and ".." parts;
// ConfinedTempFolder resolves them first.
bool IsInside(std::string inner, std::string outer) {
  while (inner.size() > 1 && inner.back() == '/') inner.pop_back();
  while (outer.size() > 1 && outer.back() == '/') outer.pop_back();
  // The added slash keeps siblings out: /tmp/a holds /tmp/a/b but not /tmp/ab.
  return inner == outer || inner.rfind(outer + "/", 0) == 0;
}

// The native extraction folder when it lies inside the private temporary folder, else empty.
std::string ConfinedTempFolder(const std::string& folder1252) {
  const std::string temp = plat::PrivateTempFolder();
  if (temp.empty() || folder1252.empty()) return {};
  std::error_code error;
  // Resolves links and ".." before the comparison, and unlike canonical() accepts a folder that
  // does not exist yet; CreateFolders makes it afterwards.
  const auto base = std::filesystem::weakly_canonical(plat::NativePath(folder1252), error);
  if (error) return {};
  const auto root = std::filesystem::weakly_canonical(temp, error);
  if (error || !IsInside(base.string(), root.string())) return {};
  const std::string native = plat::IncludeTrailingDelimiter(base.string());
  return plat::CreateFolders(native) ? native : std::string();
}

// The size is compared first, so a file of another length is rejected unread. A file that cannot
// be opened or is read short counts as different.
bool HoldsBytes(const std::string& nativePath, std::string_view bytes) {
  std::unique_ptr<plat::TFileStream> file = plat::TFileStream::Open(nativePath);
  if (!file || file->Size() != static_cast<int64_t>(bytes.size())) return false;
  std::string content(bytes.size(), '\0');
  const auto size = static_cast<int64_t>(content.size());
  return file->ReadAt(0, content.data(), size) == size && content == bytes;
}

}  // namespace

// "bilder\Plan 1.pdf" gives "bilder/Plan%201.pdf". A "?" is not escaped, so the caller cuts off
// the query beforehand.
std::string EncodeServedPath(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  return Encode(slashed, " *#%<>");
}

std::string ServedUrl(int32_t port, const std::string& token, std::string_view name) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + token + "/" + kMainBook + "/" + EncodeServedPath(name);
}

std::string HighlightWordsFileName(std::string_view name) {
  // The query's dots are not the file's extension.
  return bookfiles::ChangeFileExt(name.substr(0, name.find('?')), "_7q7idxWords.idc");
}

std::string TBookSet::GetExternalDocument(HBArray& data, const std::string& book, const std::string& link,
                                          const std::string& folder) {
  // The null test must stay first, as the later terms read through GlobalTools. Without a handler
  // for the port no URL could be built, so the files are extracted instead.
  const bool serve = GlobalTools && GlobalTools->FRunAsWebserver && OnGetServerPort &&
                     GlobalTools->FOptions.Values(Opt::RUNASWEBSERVER) == "1";
  // This branch is final: when ServeFile gives an empty address, nothing is extracted in its
  // place.
  if (serve) return ServeFile(data, book, link);
  ExtractChildren(book, link, folder);
  return {};
}

// Gives a URL for web pages and for a PDF that comes with search words; other links give an empty
// address. data is cleared only when a URL is returned.
std::string TBookSet::ServeFile(HBArray& data, const std::string& book, std::string link) {
  // The anchor goes first, so a "?" behind "#" is not taken for a query: "a.pdf?haus#p2" leaves
  // the link "a.pdf" and the query "haus".
  link = link.substr(0, link.find('#'));
  std::string query;
  if (size_t ask = link.find('?'); ask != std::string::npos) {
    query = link.substr(ask + 1);
    link.resize(ask);
  }
  // A fresh token for every URL, as the server will accept only those handed out.
  auto askPort = [&] {
    FSession = IssueServedToken();
    // An empty token means that the random source failed; the port is then not asked for.
    if (FSession.empty()) return false;
    OnGetServerPort(*this, FServerPort, FSession);
    return FServerPort > 0;
  };
  const std::string ext = LowerCase(bookfiles::ExtractFileExt(link));
  if (ext == ".htm" || ext == ".html") {
    if (!askPort()) return {};
    data.clear();
    return ServedUrl(FServerPort, FSession, link);
  }
  if (ext == ".pdf" && !query.empty()) {
    const std::string words = HighlightWordsFileName(link);
    TQLBReader* reader = GetBReader(book);
    // The words file is looked for before askPort, so a PDF without one uses up no token.
    if (!reader || !reader->FileExists(words) || !askPort()) return {};
    data.clear();
    // Both addresses carry the same token. For plan.pdf?haus^garten the result ends in
    // "plan.pdf#xml=", the URL of plan_7q7idxWords.idc and "?haus%5Egarten".
    return ServedUrl(FServerPort, FSession, link) + "#xml=" + ServedUrl(FServerPort, FSession, words) + "?" +
           EncodeHitWordsQuery(query);
  }
  return {};
}

void TBookSet::ExtractChildren(const std::string& book, const std::string& link, const std::string& folder) {
  TQLDBReader* structure = GetDBReader(book);
  TQLBReader* container = GetBReader(book);
  if (!structure || !container) return;
  TStringList links;
  links.Add(link);
  std::unique_ptr<TStringList> ids = structure->ReadIDsFromLinks(links, true);
  if (!ids || ids->Empty()) return;
  // Names from book data are written nowhere but below the process's own temporary folder.
  std::optional<std::string> base;
  // Resolves the folder on first need and keeps the answer, even an empty one. A link whose
  // children hold no bytes thus creates no folder, and a refused folder is logged once.
  auto confined = [&]() -> const std::string& {
    if (!base) {
      base = ConfinedTempFolder(folder);
      if (base->empty()) {
        LogError("Files of " + link + " not extracted: folder outside the temporary folder or not writable: " + folder);
      }
    }
    return *base;
  };
  for (int i = 0; i < ids->Count(); ++i) {
    // The try stands inside the loop, so an exception costs the remaining children of one id and
    // the later ids are still handled.
    try {
      std::string id = (*ids)[i];
      id = id.substr(0, id.find('?'));
      int32_t itemId = 0;
      // An id that still carries an anchor names no record.
      if (!TryStrToInt(id, itemId)) continue;
      std::unique_ptr<TQLDBItem> item = structure->ReadItem(itemId);
      if (!item) continue;
      for (const auto& child : ReadChilds(book, item->ItemID)) {
        if (!child || child->LinkTarget.empty()) continue;
        std::string name = child->LinkTarget;
        HBArray bytes;
        container->LoadFile(name, bytes);
        if (bytes.empty()) continue;
        // This call fills base, which the next line reads. An unusable folder ends the whole
        // extraction, as no later child could be written either.
        if (confined().empty()) return;
        std::optional<std::string> target = plat::ConfinedJoin(*base, child->LinkTarget);
        if (!target) {
          LogError("Extracted file refused, it would lie outside the folder: " + child->LinkTarget);
          continue;
        }
        const size_t slash = target->rfind('/');
        if (slash != std::string::npos && !plat::CreateFolders(target->substr(0, slash))) continue;
        bool exists = false;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Ends the work on this child both when the new file was written and when writing failed
        // for another reason than a taken name.
        if (plat::WriteNewFile(*target, text, nullptr, &exists) || !exists) continue;
        // A file of the name may be another book's: it is used only when it holds these bytes.
        if (HoldsBytes(*target, text)) {
          LogDebug("Extracted file kept: " + *target);
        } else if (std::string error; !plat::WriteFileAtomic(*target, text, &error)) {
          LogError("Extracted file not replaced: " + error);
        }
      }
    } catch (const std::exception& e) { LogError("Exception in GetExternalDocument:" + std::string(e.what())); }
  }
}

void TBookSet::SiteIDToLink(const std::string& entry, std::string& link) {
  // Emptied before anything else, so an entry without a valid number or without an item leaves an
  // empty link.
  link.clear();
  try {
    std::string key = kMainBook;
    std::string rest = entry;
    // Without a slash the main book is meant. "a/b/120" gives the key "a/b" and the rest "120".
    if (size_t slash = entry.rfind('/'); slash != std::string::npos) {
      key = entry.substr(0, slash);
      rest = entry.substr(slash + 1);
    }
    std::string query, anchor;
    // The query is cut off before the anchor is looked for, and both keep their mark:
    // "120#abs2?haus" gives the id 120, "#abs2" and "?haus", which are put back in that order
    // behind the item's target.
    if (size_t ask = rest.find('?'); ask != std::string::npos) {
      query = rest.substr(ask);
      rest.resize(ask);
    }
    if (size_t hash = rest.find('#'); hash != std::string::npos) {
      anchor = rest.substr(hash);
      rest.resize(hash);
    }
    int32_t siteId = 0;
    if (!TryStrToInt(rest, siteId)) return;
    std::unique_ptr<TQLDBItem> item = ReadItemFromSiteID(IndexOfBook(key), siteId);
    if (item) link = key + "/" + item->LinkTarget + anchor + query;
  } catch (const std::exception&) { link.clear(); }
}
