#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** Whether a page is on screen, for the timers that ask it many times a second.

    Component::isShowing asks the window system each time whether the window is minimised,
    which on X11 is a round trip to the server and costs more than a meter tick. This reads the
    visibility flags up to the window every time and asks the window system at most twice a
    second. */
class PageVisibility
{
public:
    bool isShowing (const juce::Component& page) noexcept;

    static constexpr juce::uint32 askEveryMs = 500;

private:
    const juce::ComponentPeer* askedPeer = nullptr;
    juce::uint32 askedAt = 0;
    bool minimised = false;
};

} // namespace tindra
