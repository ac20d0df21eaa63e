// Stands in for Windows in the host build.
#include "standin/InstallerQuery.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <limits>

namespace standin::detail {
namespace {

enum class TokenKind { Word, Quoted, Number, Symbol };

struct Token {
    TokenKind kind;
    std::wstring text;
};

bool IsNameCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'.';
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

std::optional<std::vector<Token>> Tokenize(std::wstring_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            ++i;
        } else if (c == L'`') {
            const std::size_t end = text.find(L'`', i + 1);
            if (end == std::wstring_view::npos || end == i + 1) return std::nullopt;
            tokens.push_back(Token{TokenKind::Quoted, std::wstring(text.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (IsDigit(c) || (c == L'-' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
            std::size_t end = i + 1;
            while (end < text.size() && IsDigit(text[end])) ++end;
            tokens.push_back(Token{TokenKind::Number, std::wstring(text.substr(i, end - i))});
            i = end;
        } else if (IsNameCharacter(c)) {
            std::size_t end = i + 1;
            while (end < text.size() && IsNameCharacter(text[end])) ++end;
            tokens.push_back(Token{TokenKind::Word, std::wstring(text.substr(i, end - i))});
            i = end;
        } else if (c == L'*' || c == L',' || c == L'=') {
            tokens.push_back(Token{TokenKind::Symbol, std::wstring(1, c)});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool SameWordIgnoringCase(std::wstring_view word, std::wstring_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

constexpr std::array<std::wstring_view, 11> kKeywords = {L"SELECT", L"FROM", L"WHERE", L"ORDER", L"BY",      L"AND",
                                                         L"OR",     L"NOT",  L"NULL",  L"IS",    L"DISTINCT"};

bool IsKeyword(std::wstring_view word) {
    return std::any_of(kKeywords.begin(), kKeywords.end(),
                       [&](std::wstring_view keyword) { return SameWordIgnoringCase(word, keyword); });
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    bool Keyword(std::wstring_view keyword) {
        if (AtEnd() || tokens_[next_].kind != TokenKind::Word || !SameWordIgnoringCase(tokens_[next_].text, keyword)) {
            return false;
        }
        ++next_;
        return true;
    }

    bool Symbol(wchar_t symbol) {
        if (AtEnd() || tokens_[next_].kind != TokenKind::Symbol || tokens_[next_].text[0] != symbol) return false;
        ++next_;
        return true;
    }

    std::optional<std::wstring> Name() {
        if (AtEnd()) return std::nullopt;
        const Token& token = tokens_[next_];
        const bool bare = token.kind == TokenKind::Word && !IsKeyword(token.text) && !IsDigit(token.text[0]);
        if (token.kind != TokenKind::Quoted && !bare) return std::nullopt;
        ++next_;
        return token.text;
    }

    std::optional<int> Integer() {
        if (AtEnd() || tokens_[next_].kind != TokenKind::Number) return std::nullopt;
        const std::wstring& digits = tokens_[next_].text;
        long long value = 0;
        for (wchar_t c : digits) {
            if (c == L'-') continue;
            value = value * 10 + (c - L'0');
            if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
        }
        if (digits[0] == L'-') value = -value;
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
        ++next_;
        return static_cast<int>(value);
    }

    bool AtEnd() const { return next_ == tokens_.size(); }

private:
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

// Nulls first, then integers by value, strings by code units; streams compare equal.
int CompareFields(const Field& a, const Field& b) {
    const bool nullA = std::holds_alternative<std::monostate>(a);
    const bool nullB = std::holds_alternative<std::monostate>(b);
    if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
    if (const auto* x = std::get_if<int>(&a)) {
        if (const auto* y = std::get_if<int>(&b)) return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    if (const auto* x = std::get_if<std::wstring>(&a)) {
        if (const auto* y = std::get_if<std::wstring>(&b)) return x->compare(*y) < 0 ? -1 : (*x == *y ? 0 : 1);
    }
    return 0;
}

}  // namespace

std::optional<SelectQuery> ParseSelectQuery(std::wstring_view text) {
    std::optional<std::vector<Token>> tokens = Tokenize(text);
    if (!tokens) return std::nullopt;
    Parser parser(std::move(*tokens));
    SelectQuery query;
    if (!parser.Keyword(L"SELECT") || !parser.Symbol(L'*') || !parser.Keyword(L"FROM")) return std::nullopt;
    std::optional<std::wstring> table = parser.Name();
    if (!table) return std::nullopt;
    query.table = *table;
    if (parser.Keyword(L"WHERE")) {
        query.whereColumn = parser.Name();
        if (!query.whereColumn || !parser.Symbol(L'=')) return std::nullopt;
        std::optional<int> value = parser.Integer();
        if (!value) return std::nullopt;
        query.whereValue = *value;
    }
    if (parser.Keyword(L"ORDER")) {
        if (!parser.Keyword(L"BY")) return std::nullopt;
        do {
            std::optional<std::wstring> column = parser.Name();
            if (!column) return std::nullopt;
            query.orderBy.push_back(*column);
        } while (parser.Symbol(L','));
    }
    if (!parser.AtEnd()) return std::nullopt;
    return query;
}

std::optional<BoundQuery> BindQuery(const SelectQuery& query, const Table& table) {
    BoundQuery bound;
    if (query.whereColumn) {
        bound.whereColumn = table.ColumnIndex(*query.whereColumn);
        if (!bound.whereColumn || table.columns[*bound.whereColumn].kind != ColumnKind::Integer) return std::nullopt;
        bound.whereValue = query.whereValue;
    }
    for (const std::wstring& name : query.orderBy) {
        const std::optional<std::size_t> column = table.ColumnIndex(name);
        if (!column) return std::nullopt;
        bound.orderBy.push_back(*column);
    }
    return bound;
}

std::vector<Row> SelectRows(const Table& table, const BoundQuery& query) {
    std::vector<Row> rows;
    for (const Row& row : table.rows) {
        if (query.whereColumn) {
            const auto* value = std::get_if<int>(&row[*query.whereColumn]);
            if (value == nullptr || *value != query.whereValue) continue;
        }
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        for (std::size_t column : query.orderBy) {
            const int order = CompareFields(a[column], b[column]);
            if (order != 0) return order < 0;
        }
        return false;
    });
    return rows;
}

}  // namespace standin::detail
