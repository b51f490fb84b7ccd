#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's own step of its message loop on Linux (modal loops are not built in).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tindra
{

/** A mouse event on a component as the framework would deliver it, for driving
    real controls without a window. Positions are in the component's coordinates. */
inline juce::MouseEvent syntheticMouse (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, int clicks = 1, bool dragged = false,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             clicks, dragged);
}

/** Press and release at one point: a click as the component sees it. */
inline void syntheticClick (juce::Component& component, juce::Point<float> at = { 2.0f, 2.0f })
{
    component.mouseDown (syntheticMouse (component, at, at));
    component.mouseUp (syntheticMouse (component, at, at));
}

/** Runs the message loop for a moment so that asynchronous callbacks and timers arrive. */
inline void pumpMessages (int milliseconds = 20)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace tindra
