#include "presets/JsonGuard.h"

namespace tindra
{

namespace
{
    bool isAsciiSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    /** Refuses what the framework's parser cannot be trusted with: nesting of [ and {
        deeper than the limit (it recurses once per level), and a '-' followed by nothing
        but white space (it reads past the end of the text there). Strings are skipped the
        way the parser reads them: in double or single quotes, with backslash escapes. */
    bool structureIsSafe (const char* text, size_t numBytes) noexcept
    {
        int depth = 0;
        char quote = 0;   // the quote that opened the string being read, or 0 outside strings
        bool escaped = false, danglingMinus = false;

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

            // Non-ASCII bytes may be white space to the parser, so they keep a minus dangling.
            if (! isAsciiSpace (c) && (unsigned char) c < 0x80)
                danglingMinus = false;

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '-')
                danglingMinus = true;
            else if (c == '[' || c == '{')
            {
                if (++depth > maxJsonDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        return ! danglingMinus;
    }
}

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

    if (! structureIsSafe (text, numBytes))
        return {};

    juce::var result;
    if (juce::JSON::parse (juce::String::fromUTF8 (text, (int) numBytes), result).failed())
        return {};

    return result;
}

juce::var parseUntrustedJson (const juce::String& text, size_t maxBytes)
{
    const auto utf8 = text.toRawUTF8();
    return parseUntrustedJson (utf8, std::strlen (utf8), maxBytes);
}

} // namespace tindra
