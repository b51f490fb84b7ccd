#include "presets/JsonGuard.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tindra
{

namespace
{
    bool isAsciiSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Exponents longer than this are saturated at exponentLimit: that is far beyond any double
        (so the value read stays the same, infinite or zero), and the framework's reader can still
        add its own small corrections to it without overflowing an int. */
    constexpr int maxExponentDigits = 9;
    constexpr juce::int64 exponentLimit = 999999999;

    /** A run of decimal digits: [begin, end), with its leading zeros ending at significant. */
    struct DigitRun
    {
        size_t begin = 0, significant = 0, end = 0;

        size_t numSignificant() const noexcept { return end - significant; }
    };

    DigitRun readDigits (const char* text, size_t numBytes, size_t i) noexcept
    {
        DigitRun run { i, i, i };
        while (run.end < numBytes && isAsciiDigit (text[run.end]))
            ++run.end;
        while (run.significant < run.end && text[run.significant] == '0')
            ++run.significant;
        return run;
    }

    /** A number literal split the way the framework's parser reads it: the integer digits go
        through a 64-bit accumulator, and when a '.' or an exponent follows, the whole literal
        is read again by CharacterFunctions::readDoubleValue, whose exponent is an int. */
    struct NumberLiteral
    {
        DigitRun integer, fraction, exponent;
        bool hasFraction = false, hasExponent = false, negativeExponent = false;
        size_t end = 0;
    };

    NumberLiteral readNumberLiteral (const char* text, size_t numBytes, size_t i) noexcept
    {
        NumberLiteral n;
        n.integer = readDigits (text, numBytes, i);
        size_t pos = n.integer.end;

        if (pos < numBytes && text[pos] == '.')
        {
            n.hasFraction = true;
            n.fraction = readDigits (text, numBytes, pos + 1);
            pos = n.fraction.end;
        }

        if (pos < numBytes && (text[pos] == 'e' || text[pos] == 'E'))
        {
            n.hasExponent = true;
            ++pos;
            if (pos < numBytes && (text[pos] == '-' || text[pos] == '+'))
                n.negativeExponent = text[pos++] == '-';
            n.exponent = readDigits (text, numBytes, pos);
            pos = n.exponent.end;
        }

        n.end = pos;
        return n;
    }

    /** True when the parser's 64-bit accumulator would overflow on these integer digits. */
    bool overflowsInt64 (const char* text, const DigitRun& run) noexcept
    {
        static constexpr char int64Max[] = "9223372036854775807";
        const auto n = run.numSignificant();
        return n > 19 || (n == 19 && std::memcmp (text + run.significant, int64Max, 19) > 0);
    }

    /** The literal written so that the parser reads it without overflowing, with the same value:
        an integer part beyond the 64-bit range moves into the exponent (d.ddd…e+n), and an
        exponent of more than nine digits is saturated. Nothing when the literal is safe as it is. */
    std::optional<std::string> safeFormOf (const char* text, const NumberLiteral& n)
    {
        const bool longInteger = overflowsInt64 (text, n.integer);
        const bool longExponent = n.exponent.numSignificant() > (size_t) maxExponentDigits;
        if (! longInteger && ! longExponent)
            return std::nullopt;

        std::string result;
        juce::int64 shift = 0;

        if (longInteger)
        {
            const auto& digits = n.integer;
            result += text[digits.significant];
            result += '.';
            result.append (text + digits.significant + 1, digits.end - digits.significant - 1);
            if (n.hasFraction)
                result.append (text + n.fraction.begin, n.fraction.end - n.fraction.begin);
            shift = (juce::int64) digits.numSignificant() - 1;
        }
        else
        {
            const auto mantissaEnd = n.hasFraction ? n.fraction.end : n.integer.end;
            result.append (text + n.integer.begin, mantissaEnd - n.integer.begin);
        }

        juce::int64 exponent = 0;
        if (longExponent)
            exponent = exponentLimit;
        else
            for (size_t i = n.exponent.significant; i < n.exponent.end; ++i)
                exponent = exponent * 10 + (text[i] - '0');

        exponent = juce::jlimit (-exponentLimit, exponentLimit, (n.negativeExponent ? -exponent : exponent) + shift);
        result += 'e';
        result += std::to_string (exponent);
        return result;
    }

    struct Rewrite
    {
        size_t begin, end;
        std::string text;
    };

    /** Walks the text outside strings (which are skipped the way the parser reads them: in
        double or single quotes, with backslash escapes). Refuses, by returning false, what the
        parser cannot be trusted with: nesting of [ and { deeper than the limit (it recurses once
        per level), and a '-' not followed by a digit, after white space (it takes whatever
        character follows as the first digit, and reads past the end of the text when nothing
        does). Collects the number literals to be rewritten into rewrites. */
    bool scanText (const char* text, size_t numBytes, std::vector<Rewrite>& rewrites)
    {
        int depth = 0;
        char quote = 0; // the quote that opened the string being read, or 0 outside strings
        bool escaped = false;

        for (size_t i = 0; i < numBytes; ++i)
        {
            const char c = text[i];

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
                continue;
            }

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '-')
            {
                size_t next = i + 1;
                while (next < numBytes && isAsciiSpace (text[next]))
                    ++next;
                if (next == numBytes || ! isAsciiDigit (text[next]))
                    return false;
            }
            else if (isAsciiDigit (c))
            {
                const auto literal = readNumberLiteral (text, numBytes, i);
                if (auto safe = safeFormOf (text, literal))
                    rewrites.push_back ({ i, literal.end, std::move (*safe) });
                i = literal.end - 1;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxJsonDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        return true;
    }
} // namespace

juce::var parseUntrustedJson (const void* data, size_t numBytes, size_t maxBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxBytes)
        return {};

    const auto* text = static_cast<const char*> (data);

    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (numBytes >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
    {
        text += 3;
        numBytes -= 3;
    }

    // Some hosts hand back the text with its terminating zero; zero bytes inside it
    // would silently cut the text short.
    while (numBytes > 0 && text[numBytes - 1] == 0)
        --numBytes;

    if (numBytes == 0 || std::memchr (text, 0, numBytes) != nullptr)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    std::vector<Rewrite> rewrites;
    if (! scanText (text, numBytes, rewrites))
        return {};

    juce::String source;
    if (rewrites.empty())
    {
        source = juce::String::fromUTF8 (text, (int) numBytes);
    }
    else
    {
        std::string rewritten;
        rewritten.reserve (numBytes + 16 * rewrites.size());
        size_t from = 0;
        for (const auto& r : rewrites)
        {
            rewritten.append (text + from, r.begin - from);
            rewritten += r.text;
            from = r.end;
        }
        rewritten.append (text + from, numBytes - from);

        if (rewritten.size() > (size_t) std::numeric_limits<int>::max())
            return {};
        source = juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size());
    }

    juce::var result;
    if (juce::JSON::parse (source, result).failed())
        return {};

    return result;
}

juce::var parseUntrustedJson (const juce::String& text, size_t maxBytes)
{
    const auto utf8 = text.toRawUTF8();
    return parseUntrustedJson (utf8, std::strlen (utf8), maxBytes);
}

double readUntrustedDouble (const juce::String& text)
{
    // Walk to the exponent as the framework's reader does: white space, a sign, digits with
    // at most one point, then 'e' or 'E', a sign and the exponent digits.
    auto t = text.getCharPointer().findEndOfWhitespace();
    if (*t == '-' || *t == '+')
        ++t;
    while (t.isDigit())
        ++t;
    if (*t == '.')
        for (++t; t.isDigit(); ++t)
        {}

    if (*t != 'e' && *t != 'E')
        return text.getDoubleValue();

    auto digits = t + 1;
    if (*digits == '-' || *digits == '+')
        ++digits;

    auto significant = digits;
    while (*significant == '0')
        ++significant;

    int numSignificant = 0;
    for (auto d = significant; d.isDigit() && numSignificant <= maxExponentDigits; ++d)
        ++numSignificant;

    if (numSignificant <= maxExponentDigits)
        return text.getDoubleValue();

    // Everything after the exponent is ignored by the reader anyway.
    return (juce::String (text.getCharPointer(), digits) + juce::String (exponentLimit)).getDoubleValue();
}

} // namespace tindra
