#pragma once

#include <juce_core/juce_core.h>

namespace tindra
{

/** Parses UTF-8 JSON text from outside (host state, preset files) safely.

    The framework's parser recurses once per nesting level, so a deeply nested
    document could exhaust the stack; such text, text that is not valid UTF-8,
    a minus sign that no digit follows, and text over maxBytes are refused before
    parsing. Number literals the parser would overflow on (an integer part beyond
    the 64-bit range, an exponent of more than nine digits) are rewritten first to
    a form it reads safely, with the same value. Returns a void var when the text
    is refused or is not valid JSON. */
juce::var parseUntrustedJson (const void* data, size_t numBytes, size_t maxBytes = 64u * 1024u * 1024u);

/** The same for text already held in a string. */
juce::var parseUntrustedJson (const juce::String& text, size_t maxBytes = 64u * 1024u * 1024u);

/** The number at the start of a text, read the way String::getDoubleValue reads it
    (so "NaN", "inf" and trailing junk behave the same), except that an exponent of more
    than nine digits is saturated first: the framework's reader overflows an int there.
    For numbers held in strings of outside data. */
double readUntrustedDouble (const juce::String& text);

/** The deepest nesting of arrays and objects the parser is trusted with. */
constexpr int maxJsonDepth = 64;

} // namespace tindra
