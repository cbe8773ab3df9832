// The one rule for what the reader hands to the desktop's programs.
#include "core/desktophandoff.h"

#include <fstream>

#include "core/logging.h"
#include "platform/desktop.h"
#include "platform/desktoptypes.h"
#include "platform/files.h"

namespace handoff {

// The constant result lets callers log and return in one statement.
bool Refuse(const std::string& why, const std::string& what) {
  LogError("Outside target refused (" + why + "): " + what);
  return false;
}

bool DocumentAllowed(const std::string& name, std::string_view bytes) {
  // Only the leading bytes are judged, as in FileAllowed; substr accepts content shorter than
  // that.
  if (!plat::IsDesktopDocument(name, bytes.substr(0, plat::kDesktopHeadSize)))
    return Refuse("file type not handed to the desktop", name);
  return true;
}

bool FileAllowed(const std::string& fileNative) {
  std::ifstream file(fileNative, std::ios::binary);
  if (!file) return Refuse("no such file", plat::FromNativePath(fileNative));
  std::string head(plat::kDesktopHeadSize, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cut to the bytes really read, so that a short file is not judged with zero padding behind its
  // content.
  head.resize(static_cast<size_t>(file.gcount()));
  const std::string name = plat::FromNativePath(fileNative);
  if (!plat::IsDesktopDocument(name, head)) return Refuse("file type not handed to the desktop", name);
  return true;
}

bool OpenAddress(const std::string& address) {
  std::string reason;
  // A refusal is logged through Refuse with the reason from the platform call; a failure gets its
  // own wording, because the address was not turned down by the rule.
  switch (plat::OpenExternalUrl(address, &reason)) {
    case plat::OpenUrlResult::Opened: return true;
    case plat::OpenUrlResult::Refused: return Refuse(reason, address);
    case plat::OpenUrlResult::Failed: LogError("Cannot open address (" + reason + "):" + address); return false;
  }
  // Reached only for a result outside the three cases, which counts as not opened.
  return false;
}

}  // namespace handoff
