// Atomic replacement of a file: the new content goes to a temporary file in the same
// folder, is flushed to disk and renamed over the old one, then the folder is synced.
// A crash or power cut leaves either the old file or the new one, never half of either.
// Every file the system writes goes through this. Not thread-safe per object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kym {

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter(); // discards the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open();                                    // creates the temporary file
    bool write(const void* data, std::size_t size); // false once any write failed
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool commit();                                  // flush, rename into place, sync folder
    void discard();

    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    bool flushBuffer();

    std::string m_path;
    std::string m_tempPath;
    std::string m_error;
    std::string m_buffer;
    int m_fd = -1;
    bool m_ok = false;
};

// Writes `content` to `path` atomically; false (with errno kept) on any failure, and then
// the previous file is untouched.
bool atomicReplace(const std::string& path, std::string_view content);

} // namespace kym
