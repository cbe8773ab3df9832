// Element builders that are not built yet. Each says so once in the log.

#include "core/logging.h"
#include "renderer/browserlayout.h"

TQLBrowserLayout::TQLBrowserLayout(TBrowserHost& host) : Host(host) { Context.Browser = &host; }

TQLBrowserLayout::~TQLBrowserLayout() = default;

void TQLBrowserLayout::NotBuilt(const char* builder) {
  if (notBuilt_.insert(builder).second) LogDebug(std::string(builder) + ": not built yet, element skipped");
}

