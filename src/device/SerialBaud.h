// Baud rates beyond the standard termios constants (250000, 3000000, ...), set through the
// kernel's arbitrary-rate interface (termios2 with BOTHER). Kept apart from SerialLink.cpp
// because the kernel's termios header cannot share a file with the C library's.
#pragma once

#include <string>

namespace kym {

// Sets both directions of an open tty to `baud` and reads the rate back: false with the
// reason when the driver refuses it or runs at a rate more than 2 % away.
bool SetArbitraryBaud(int fd, int baud, std::string& error);

// The output rate the tty runs at, 0 when it cannot be read.
int CurrentBaud(int fd);

} // namespace kym
