#include "textdb/TextDb.h"

#include <cstdio>

namespace kym {

int CTextDbException::ReportError() const {
    std::fprintf(stderr, "%s\n", m_message.c_str());
    std::fflush(stderr);
    return 1;
}

} // namespace kym
