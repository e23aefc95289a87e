// Splits one line of a text database file into tokens. Blanks and tabs (the delimiters
// other than the double quote) separate tokens, runs of them count as one; a double
// quote opens a text that runs to the next double quote and may hold blanks and tabs;
// "" is an empty token. Stateless after construction; thread-safe.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

class CTextDbTokenizer {
public:
    explicit CTextDbTokenizer(std::string_view delimiters = "\t \"");

    enum class Result {
        Ok,
        UnterminatedQuote,
    };

    // Replaces `tokens` with the line's tokens (views into `line`).
    Result Split(std::string_view line, std::vector<std::string_view>& tokens) const;

    // True when the line holds no token: empty, or only separators.
    bool IsBlank(std::string_view line) const;

private:
    bool isSeparator(char c) const { return m_separator[static_cast<unsigned char>(c)]; }

    std::array<bool, 256> m_separator{};
    char m_quote = 0;  // 0 when the delimiter set has no double quote
};

} // namespace kym
