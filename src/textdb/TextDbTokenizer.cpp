/*
 * Cuts a line into views in one left-to-right scan, driven by a 256-entry separator table and an
 * optional quote built from the delimiter set.
 */
#include "textdb/TextDbTokenizer.h"

namespace kym {

CTextDbTokenizer::CTextDbTokenizer(std::string_view delimiters) {
    for (char c : delimiters) {
        if (c == '"') m_quote = '"';
        else m_separator[static_cast<unsigned char>(c)] = true;
    }
}

CTextDbTokenizer::Result CTextDbTokenizer::Split(std::string_view line,
                                                 std::vector<std::string_view>& tokens) const {
    tokens.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        char c = line[i];
        if (isSeparator(c)) {
            ++i;
        } else if (m_quote != 0 && c == m_quote) {
            std::size_t close = line.find(m_quote, i + 1);
            // Tokens found before the open quote stay in the vector, so callers check the result
            // first.
            if (close == std::string_view::npos) return Result::UnterminatedQuote;
            tokens.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            // A bare token also ends at a quote, so ab"c d" gives the two tokens ab and c d.
            std::size_t start = i;
            while (i < n && !isSeparator(line[i]) && !(m_quote != 0 && line[i] == m_quote)) ++i;
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return Result::Ok;
}

bool CTextDbTokenizer::IsBlank(std::string_view line) const {
    for (char c : line)
        if (!isSeparator(c)) return false;
    return true;
}

} // namespace kym
