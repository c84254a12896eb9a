// The process-wide table of sessions (ids 0 .. FERROCAST_MAX_SESSIONS-1) and the settings new
// sessions take at Start. Callers hold a shared reference while they use a session, so
// DestroySession on one thread and Start on another cannot free it under the latter.
#pragma once

#include "Net.h"
#include "Session.h"

#include <memory>

namespace ferrocast {

// Init reference count; false from Release when it was not initialised.
void InitAcquire();
bool InitRelease(); // true when this was the last reference
bool IsInitialised();

// -1 when the table is full.
int32_t AddSession(FerrocastMessageCallback onMessage, FerrocastDataCallback onData);
std::shared_ptr<Session> FindSession(int32_t id);
std::shared_ptr<Session> RemoveSession(int32_t id);
// Empties the table; returns the sessions so that the caller stops them outside the lock.
std::vector<std::shared_ptr<Session>> RemoveAllSessions();

void SetLocalAddress(const sockaddr_storage *address); // null: none
bool SetTcpPortRange(int low, int high);
bool SetUdpPortRange(int low, int high);
NetSettings CurrentNetSettings();

} // namespace ferrocast
