/*
 * Keeps one program-wide connect host pointer, null until set, accessed atomically.
 */
#include "core/connectwindow.h"

#include <atomic>

namespace {
std::atomic<IConnectHost*> g_connectHost{nullptr};
}

void SetConnectHost(IConnectHost* host) { g_connectHost = host; }
IConnectHost* ConnectHost() { return g_connectHost; }
