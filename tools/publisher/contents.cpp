/*
 * Builds contents items, hangs one book model below another and finds the way to a link.
 * MountSubBook learns the document's site id from a container built for the purpose, then rewrites
 * the sub-book's place and extends the parent's configuration. ContentsPath returns pointers into
 * the book's own tree, so they hold only while that tree is unchanged.
 */
#include "publisher/contents.h"

#include "platform/text.h"
#include "publisher/writers.h"

using plat::AnsiLowerCase;

namespace publisher {

namespace {

// Keeps the slash, so a name can be appended directly; a key without a slash gives an empty
// string.
std::string FolderOfKey(const std::string& key) {
  size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
}

// path works as a stack: an item is pushed before its children are searched and popped when
// neither it nor they match. On success it holds the ancestors and the hit, on failure what it
// held before.
bool FindPath(const std::vector<TContentsItem>& items, const std::string& link,
              std::vector<const TContentsItem*>& path) {
  for (const TContentsItem& item : items) {
    path.push_back(&item);
    if (item.item.LinkTarget == link || FindPath(item.children, link, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

TContentsItem ContentsEntry(const std::string& title, const std::string& link, std::vector<TContentsItem> children) {
  TContentsItem entry;
  entry.item.Title = title;
  entry.item.LinkTarget = link;
  entry.children = std::move(children);
  return entry;
}

int32_t MountSubBook(TBookModel& parent, TBookModel& sub, const std::string& name, const std::string& mountDocument) {
  const TContainerImage container = BuildContainer(parent);
  auto found = container.siteIdsByName.find(AnsiLowerCase(mountDocument));
  if (found == container.siteIdsByName.end()) return -1;
  const int32_t siteId = found->second;
  sub.key = AnsiLowerCase(FolderOfKey(parent.key) + name + "/" + name);
  // Beside the parent's files: BookFolder puts a book without a folder into its key.
  sub.folder = (parent.folder.empty() ? parent.key : parent.folder) + "/" + name;
  sub.base = name;
  // Without this, a last line lacking its line break would run into the section header.
  if (!parent.config.empty() && parent.config.back() != '\n') parent.config += "\r\n";
  // A section that appears again continues the first one.
  parent.config += "[SubBooks]\r\n" + std::to_string(siteId) + "=" + name + "\r\n";
  return siteId;
}

std::vector<const TContentsItem*> ContentsPath(const TBookModel& book, const std::string& link) {
  std::vector<const TContentsItem*> path;
  FindPath(book.contents, link, path);
  return path;
}

}  // namespace publisher
