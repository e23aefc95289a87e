// Status: the result of a library's own call, one form for every library below the
// automation boundary: a code (0 is success; the library names its others) and, on failure,
// the reason in words for a message or a trace line. The automation boundary keeps HRESULT
// and its error info.
#pragma once

#include <string>
#include <utility>

namespace kym {

struct Status {
    int code = 0;
    std::string reason;

    static Status Ok() { return {}; }
    static Status Fail(int code, std::string reason) { return {code, std::move(reason)}; }
    bool ok() const { return code == 0; }
    explicit operator bool() const { return ok(); }
};

} // namespace kym
