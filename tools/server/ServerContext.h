#pragma once

#include <atomic>

#include <QtGlobal>

class AccountBook;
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
};
