// A byte link over a POSIX file descriptor: the part the serial (SerialLink) and TCP
// (TcpLink) links share. Single-threaded use, as every ByteLink.
#pragma once

#include "device/ByteLink.h"

namespace kym {

class FdLink : public ByteLink {
public:
    ~FdLink() override;

    bool write(const uint8_t* data, std::size_t size, int timeoutMs) override;
    long read(uint8_t* data, std::size_t size, int timeoutMs) override;
    void discardInput() override;
    bool isOpen() const override { return m_fd >= 0; }
    std::string lastError() const override { return m_error; }

protected:
    FdLink() = default;
    // The text of a link whose other end has gone (end of file, hang-up, a pulled adapter).
    virtual std::string goneText() const = 0;
    // True for an errno that says the other end has gone rather than that a call failed.
    virtual bool isGoneErrno(int err) const = 0;
    virtual void closeFd();
    void fail(const std::string& what); // records errno's text and closes the descriptor
    void gone();                        // records goneText() and closes the descriptor

    int m_fd = -1;
    bool m_isTty = false;
    std::string m_error;
};

} // namespace kym
