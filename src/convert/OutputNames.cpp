/*
 * Checks the patterns that output names are made from and fills them in. NamePatternProblem gives
 * an empty text for a usable pattern, or else the message to show; ExpandNamePattern does no
 * checking of its own. Both recognise tokens through TokenAt, so they agree on what a token is,
 * and the match is exact, case included.
 */
#include "convert/OutputNames.h"

#include <array>

namespace vantile {

namespace {

enum class Token { Name, Suffix, Width, Height, Number };

struct TokenName {
    std::string_view text;
    Token token;
};

constexpr std::array<TokenName, 5> kTokens = {{
    {"{name}", Token::Name},
    {"{suffix}", Token::Suffix},
    {"{w}", Token::Width},
    {"{h}", Token::Height},
    {"{n}", Token::Number},
}};

// The token that starts at `at`, if any.
const TokenName* TokenAt(std::string_view pattern, size_t at) {
    // Near the end of the pattern substr returns fewer characters, so a token cut short there
    // simply compares unequal.
    for (const TokenName& t : kTokens)
        if (pattern.substr(at, t.text.size()) == t.text)
            return &t;
    return nullptr;
}

// Zeros bring the number to the width of the count, which keeps names in order when sorted as
// text: 7 of 120 gives 007. A number already that wide is left whole.
std::string Padded(int number, int count) {
    std::string text = std::to_string(number);
    const size_t width = std::to_string(count).size();
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

std::string Value(Token token, const NameParts& parts) {
    switch (token) {
    case Token::Name:
        return parts.name;
    case Token::Suffix:
        return parts.suffix;
    case Token::Width:
        return std::to_string(parts.width);
    case Token::Height:
        return std::to_string(parts.height);
    case Token::Number:
        return Padded(parts.number, parts.count);
    }
    return {};
}

} // namespace

std::string NamePatternProblem(std::string_view pattern) {
    if (pattern.empty())
        return "le modèle de nom est vide";
    // Two dots in a row are refused anywhere, even inside a name such as a..b.
    if (pattern.find('/') != std::string_view::npos || pattern.find("..") != std::string_view::npos)
        return "le modèle de nom ne doit contenir ni « / » ni « .. », qui placeraient les "
               "fichiers hors du dossier de destination : « " +
               std::string(pattern) + " »";
    for (size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] != '{' && pattern[at] != '}')
            continue;
        if (const TokenName* token = TokenAt(pattern, at)) {
            // One less than the token's length, as the loop adds the last step: {w} at 0 moves to
            // 2, then 3.
            at += token->text.size() - 1;
            continue;
        }
        const size_t close = pattern.find('}', at);
        // The message quotes "{x}" whole, but only the brace itself when it is a stray "}" or a
        // "{" that is never closed.
        const std::string_view unknown = pattern[at] == '{' && close != std::string_view::npos
                                             ? pattern.substr(at, close - at + 1)
                                             : pattern.substr(at, 1);
        return "élément inconnu dans le modèle de nom : « " + std::string(unknown) +
               " » (possibles : {name}, {suffix}, {w}, {h}, {n})";
    }
    return {};
}

bool NamePatternUsesSize(std::string_view pattern) {
    return pattern.find("{w}") != std::string_view::npos ||
           pattern.find("{h}") != std::string_view::npos;
}

std::string ExpandNamePattern(std::string_view pattern, const NameParts& parts) {
    std::string name;
    for (size_t at = 0; at < pattern.size(); ++at) {
        // Values go straight to the result and are not scanned again, so a source name that
        // contains {w} keeps it as text.
        if (const TokenName* token = pattern[at] == '{' ? TokenAt(pattern, at) : nullptr) {
            name += Value(token->token, parts);
            at += token->text.size() - 1;
        } else {
            name += pattern[at];
        }
    }
    return name;
}

std::string BaseNameOf(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    // Only the last dot counts: photo.v2.jpg gives photo.v2.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace vantile
