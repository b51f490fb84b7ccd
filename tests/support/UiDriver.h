#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace juce
{
// The framework's own step of its message loop (Linux): runs one batch of
// pending messages, or returns false at once when there are none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tindra
{

/** Runs every message already posted (button clicks, asynchronous change
    notifications, attachment updates) without waiting for new ones. */
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A button press as the user makes it (through the framework's click path), with
    the posted click delivered at once. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}

/** A component's bounds in the coordinates of one of its ancestors (a page). */
inline juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c)
{
    return ancestor.getLocalArea (&c, c.getLocalBounds());
}

/** Synthesised mouse gestures on one component, in its own coordinates. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& target) : component (target) {}

    void press (juce::Point<float> at)
    {
        downPosition = at;
        dragged = false;
        component.mouseDown (event (at, 1));
    }

    /** A move with the button held, to an absolute position. */
    void moveTo (juce::Point<float> at)
    {
        dragged = dragged || at != downPosition;
        component.mouseDrag (event (at, 1));
    }

    /** A move with the button held, by dy pixels from the press (positive is down). */
    void moveBy (float dy) { moveTo (downPosition.translated (0.0f, dy)); }

    void release() { component.mouseUp (event (lastPosition, 1)); }

    void clickAt (juce::Point<float> at)
    {
        press (at);
        release();
    }

    /** Press, move in one event by dy, release. */
    void drag (juce::Point<float> from, float dy)
    {
        press (from);
        moveBy (dy);
        release();
    }

    void doubleClickAt (juce::Point<float> at)
    {
        press (at);
        release();
        component.mouseDown (event (at, 2));
        component.mouseUp (event (at, 2));
        component.mouseDoubleClick (event (at, 2));
    }

    juce::Point<float> centre() const { return component.getLocalBounds().toFloat().getCentre(); }

private:
    juce::MouseEvent event (juce::Point<float> at, int clicks)
    {
        lastPosition = at;
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                                 clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition, lastPosition;
    bool dragged = false;
};

/** Records every area the framework is asked to repaint in one component and its
    children (in the component's coordinates). Install with install(), which hands
    ownership to the component; the component must be visible. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& install (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder();
        c.setCachedComponentImage (recorder);
        recorder->reset();   // installing repaints the component once
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        wholeComponent = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    void reset()
    {
        areas.clear();
        wholeComponent = false;
    }

    bool nothingRepainted() const { return areas.empty() && ! wholeComponent; }

    std::vector<juce::Rectangle<int>> areas;
    bool wholeComponent = false;
};

/** Renders a component alone (without its children) into an image of its size. */
inline juce::Image renderAlone (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paint (g);
    return image;
}

} // namespace tindra
