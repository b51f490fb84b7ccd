#pragma once

#include <juce_core/juce_core.h>

namespace tindra
{

/** Parses UTF-8 JSON text from outside (host state, preset files) safely.

    The framework's parser recurses once per nesting level, so a deeply nested
    document could exhaust the stack; such text, text that is not valid UTF-8,
    and text over maxBytes are refused before parsing. Returns a void var when
    the text is refused or is not valid JSON. */
juce::var parseUntrustedJson (const void* data, size_t numBytes, size_t maxBytes = 64u * 1024u * 1024u);

/** The same for text already held in a string. */
juce::var parseUntrustedJson (const juce::String& text, size_t maxBytes = 64u * 1024u * 1024u);

/** The deepest nesting of arrays and objects the parser is trusted with. */
constexpr int maxJsonDepth = 64;

} // namespace tindra
