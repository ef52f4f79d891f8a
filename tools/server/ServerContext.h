#pragma once

#include <atomic>

#include <QtGlobal>

class AccountBook;
class ClientAddressLimit;
class QuietConnections;
class SnapshotProvider;
class ServerWorker;
struct ServerOptions;

/// What every session shares: the options, the store, the accounts and the running counters.
struct ServerContext {
    const ServerOptions* options = nullptr;
    SnapshotProvider* snapshots = nullptr;
    AccountBook* accounts = nullptr;
    std::atomic<quint64>* uploadSequence = nullptr;
    std::atomic<int>* sessionCount = nullptr;
    ClientAddressLimit* addresses = nullptr;
    QuietConnections* quiet = nullptr;
    /// Sessions ended since the server last gave freed memory back to the system.
    std::atomic<int>* endedSinceTrim = nullptr;
};
