// The replacement format of a rule, read by ECMAScript's rules: $& the match, $1 to $99 a group
// (two digits when that group exists, else one digit and a literal digit, else the text as it
// stands), $` the text before the match, $' the text after it, $$ one dollar, and, when the
// pattern has named groups, $<name> the group of that name (nothing for a name it lacks). Every
// other unit is literal, backslashes included: C:\new stays C:\new.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace linemender {

// The names of a pattern's named groups, with their numbers.
using GroupNumbers = std::map<std::wstring, std::size_t, std::less<>>;

// Where one match lies in the text.
struct MatchSpan {
    std::size_t previousEnd = 0;  // end of the previous match, 0 for the first
    std::size_t start = 0;
    std::size_t end = 0;
};

class EcmaFormat {
public:
    EcmaFormat() = default;
    // groupCount: the capturing groups of the expression; decides how $nn reads. namedGroups:
    // its named groups; without any, $< is literal.
    EcmaFormat(std::wstring_view format, std::size_t groupCount, const GroupNumbers& namedGroups = {});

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
                    out.append(text.substr(0, match.start));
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
    // Whether an expansion reads the text outside its match ($` or $').
    bool ReadsAroundMatch() const;
    // The highest group an expansion reads; 0 for none.
    std::size_t HighestGroup() const;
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
    std::size_t AddNamedGroup(std::wstring_view format, std::size_t at, const GroupNumbers& namedGroups);

    std::vector<Piece> pieces_;
};

}  // namespace linemender
