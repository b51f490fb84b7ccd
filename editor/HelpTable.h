#pragma once

#include <juce_core/juce_core.h>

namespace tindra
{

/** The one-line help text of a control's help key (its parameter ID or an
    "action.*" key), from the embedded help.json; empty for unknown keys. */
juce::String lookupHelp (const juce::String& helpKey);

/** What the message strip shows for a message about a control: "<message> - <help>",
    or the message alone when the key has no help text. */
juce::String messageWithHelp (const juce::String& message, const juce::String& helpKey);

} // namespace tindra
