// Small system services: process clock, environment, per-thread last error, named shared
// memory, a re-entrant critical section and a worker-thread base.
// All functions are thread-safe unless a class says otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kym {

// Milliseconds since the process started (monotonic, wraps at 2^32 like the platform's).
uint32_t processClockMs();

// Value of an environment variable, cut to `limit` characters; nullopt when unset.
std::optional<std::string> getEnv(const char* name, std::size_t limit = 32767);

// The calling thread's last-error value.
uint32_t getLastError();
void setLastError(uint32_t code);

uint32_t currentProcessId();

// Before a program starts Qt: when XDG_RUNTIME_DIR is unset or empty, points it at a folder
// of this user's own (mode 0700) under the temporary folder, so that Qt finds a runtime
// folder without a desktop session and has nothing to warn about. Returns the folder set,
// empty when the variable was already set or no folder could be made. Call it before
// other threads run (it changes the environment).
std::string ensureRuntimeDir();

// Opens `path` for reading without blocking on a FIFO or device, and keeps it only when it
// is a regular file: the descriptor (blocking again), else -1 with the reason in `why`.
int openRegularFile(const std::string& path, std::string* why = nullptr);

// Creates `folder` and the folders above it that are missing, each with rights 0700
// whatever the umask; folders that exist stay as they are. False (errno kept) when one
// cannot be made.
bool makeOwnerFolders(const std::string& folder);

// A named block of shared memory (POSIX shm, owner-only rights). Not thread-safe.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block of `size` bytes, owner-only. An existing one is shared only when it
    // is this user's, owner-only and of that size; any other is unlinked and created anew,
    // or refused when it cannot be unlinked.
    bool create(const std::string& name, std::size_t size);
    // Opens an existing block read-only at its current size (for viewers); refused when it
    // is not this user's or others may write it.
    bool openExisting(const std::string& name);
    void close();
    // Removes the name from the system; mapped views stay valid.
    static bool remove(const std::string& name);

    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isOpen() const { return m_data != nullptr; }
    const std::string& error() const { return m_error; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_error;
};

// Re-entrant lock, as the platform's critical section. Use with std::lock_guard.
class CriticalSection {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Base of a worker thread: derive, implement run(), start() and join().
// start/join/isRunning are called from the owning thread; run() on the worker.
class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread(); // joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts run() on a new thread; `raisedPriority` asks for above-normal priority where
    // the system allows it (silently normal otherwise). False when already running.
    bool start(bool raisedPriority = false);
    void join();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    bool joinable() const { return m_thread.joinable(); }

protected:
    virtual void run() = 0;

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace kym
