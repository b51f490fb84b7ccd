#pragma once

#include "editor/HelpTable.h"
#include "tabs/PageContext.h"

#include <vector>

namespace tindra
{

/** A PageContext for a page built alone: it writes down what the page asks for and does
    nothing else (no strip, no undo history, no Samples page, no theme). */
class FakePageContext : public PageContext
{
public:
    void postMessage (const juce::Component&, const juce::String& text) override { messages.add (text); }

    void postHelpMessage (const juce::Component&, const juce::String& text, const juce::String& helpKey) override
    {
        messages.add (messageWithHelp (text, helpKey));
    }

    void postIfUserAction (const juce::Component& source, const juce::String& text, const juce::String& helpKey) override
    {
        if (source.isMouseOver (false) || source.isMouseButtonDown (false))
            postHelpMessage (source, text, helpKey);
    }

    void beginEdit (const juce::String& name, const juce::String&) override { edits.add (name); }
    void setWarning (const juce::Component&, const juce::String& text) override { warning = text; }

    void loadSoundIntoSlot (int lane, int slot, const juce::File& file, const juce::Component&) override
    {
        loads.push_back ({ lane, slot, file });
    }

    void setTheme (int theme) override { themes.push_back (theme); }
    bool isExcludingMuteOrSolo() const noexcept override { return false; }

    struct Load
    {
        int lane, slot;
        juce::File file;
    };

    juce::StringArray messages, edits;
    juce::String warning;
    std::vector<Load> loads;
    std::vector<int> themes;
};

} // namespace tindra
