#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** What a page of the editor (and the Grid page's MIDI handle) may ask of the window that
    holds it. The editor implements it and hands it to each page when it builds the page;
    pages know nothing else of the editor or of each other.

    Every call that reaches the message strip names the component it comes from. A page is
    out of the window while another tab is showing (the tab bar takes it out), and what such
    a page says reaches no strip: a host moving a parameter reports only on the page in view. */
class PageContext
{
public:
    virtual ~PageContext() = default;

    /** A line on the message strip, without a help text. */
    virtual void postMessage (const juce::Component& from, const juce::String& text) = 0;

    /** A line on the message strip, with the key of the help text it links to. */
    virtual void postHelpMessage (const juce::Component& from, const juce::String& text,
                                  const juce::String& helpKey) = 0;

    /** postHelpMessage, but only while the pointer is over the source control or pressing it:
        a control that also follows its parameter says nothing when a host moves it. */
    virtual void postIfUserAction (const juce::Component& source, const juce::String& text,
                                   const juce::String& helpKey) = 0;

    /** Starts an undoable edit (or continues the run of edits with the same merge key). */
    virtual void beginEdit (const juce::String& name, const juce::String& mergeKey) = 0;

    /** The strip's persistent warning (red, under the passing messages); empty clears it. */
    virtual void setWarning (const juce::Component& from, const juce::String& text) = 0;

    /** Loads a user's sound file into a lane's slot, reports it and shows it on the Samples
        page, as a drop onto that slot would; `from` is the page that asked. */
    virtual void loadSoundIntoSlot (int lane, int slot, const juce::File& file, const juce::Component& from) = 0;

    /** Switches the window's theme (0 light, 1 dark) and stores the choice. */
    virtual void setTheme (int theme) = 0;

    /** True while the editor is switching a lane's mute or solo off because the other one came
        on: pages do not report that change, so the strip keeps telling what was switched on. */
    virtual bool isExcludingMuteOrSolo() const noexcept = 0;
};

} // namespace tindra
