// The replacement format of a rule, read by ECMAScript's rules: $& the match, $1 to $99 a group
// (two digits when that group exists, else one digit and a literal digit, else the text as it
// stands), $` the text between the previous match and this one, $' the text after the match,
// $$ one dollar. Every other unit is literal, backslashes included: C:\new stays C:\new.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linemender {

// Where one match lies in the text.
struct MatchSpan {
    std::size_t previousEnd = 0;  // end of the previous match, 0 for the first
    std::size_t start = 0;
    std::size_t end = 0;
};

class EcmaFormat {
public:
    EcmaFormat() = default;
    // groupCount: the capturing groups of the expression; decides how $nn reads.
    EcmaFormat(std::wstring_view format, std::size_t groupCount);

    // Appends the expansion for one match of text. group(n) gives the text of group n (1 based),
    // empty when it took no part in the match.
    template <typename GroupText>
    void Append(std::wstring& out, std::wstring_view text, const MatchSpan& match, GroupText group) const {
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
                case Kind::Literal:
                    out.append(piece.literal);
                    break;
                case Kind::Match:
                    out.append(text.substr(match.start, match.end - match.start));
                    break;
                case Kind::Prefix:
                    out.append(text.substr(match.previousEnd, match.start - match.previousEnd));
                    break;
                case Kind::Suffix:
                    out.append(text.substr(match.end));
                    break;
                case Kind::Group:
                    out.append(group(piece.group));
                    break;
            }
        }
    }

    // Whether the expansion is the same for every match, and then what it is.
    bool IsLiteral() const;
    std::wstring_view LiteralText() const;

private:
    enum class Kind { Literal, Match, Prefix, Suffix, Group };
    struct Piece {
        Kind kind = Kind::Literal;
        std::wstring literal;
        std::size_t group = 0;
    };

    void AddLiteral(std::wstring_view text);
    void Add(Kind kind, std::size_t group = 0);

    std::vector<Piece> pieces_;
};

}  // namespace linemender
