#include "presets/JsonGuard.h"

namespace tindra
{

namespace
{
    /** Nesting depth of [ and { outside strings; stops counting past the limit. */
    bool nestingWithinLimit (const char* text, size_t numBytes) noexcept
    {
        int depth = 0;
        bool inString = false, escaped = false;

        for (size_t i = 0; i < numBytes; ++i)
        {
            const char c = text[i];

            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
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
}

juce::var parseUntrustedJson (const void* data, size_t numBytes, size_t maxBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxBytes)
        return {};

    const auto* text = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    // Embedded zero bytes would silently cut the text short.
    if (std::memchr (text, 0, numBytes) != nullptr)
        return {};

    if (! nestingWithinLimit (text, numBytes))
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
