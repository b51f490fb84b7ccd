#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tindra
{

/** A desktop window that needs no display: its peer draws nothing, records the
    areas that components ask to repaint, and feeds pointer events into the
    framework's own input path, so components see real presses and drags
    (isMouseButtonDown, isShowing) as they do on screen. Without a display the
    framework reads the system pointer as (-1, -1), so isMouseOver stays false:
    what counts as the user's hand here is a button held on a component. */
class HeadlessWindow : public juce::Component
{
public:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& c, int style) : juce::ComponentPeer (c, style) {}

        std::vector<juce::Rectangle<int>> repaints;
        bool minimised = false;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& r, bool) override { bounds = r; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return minimised; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>& area) override { repaints.push_back (area); }
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };

    HeadlessWindow (juce::Component& content, int width, int height)
    {
        setBounds (0, 0, width, height);
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds());
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override
    {
        removeFromDesktop();
        removeAllChildren();   // the content belongs to the caller
    }

    Peer& peer() { return *static_cast<Peer*> (getPeer()); }

    /** Pointer events at a position in this window's coordinates. */
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }
    void press (juce::Point<float> p)
    {
        send (p, {});   // the pointer arrives first, as on a screen
        send (p, juce::ModifierKeys::leftButtonModifier);
    }
    void dragTo (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { send (p, {}); }

    /** The centre of a component anywhere inside this window, in window coordinates. */
    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    }

protected:
    juce::ComponentPeer* createNewPeer (int style, void*) override { return new Peer (*this, style); }

private:
    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        time += 20;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                     juce::ModifierKeys::currentModifiers, 1.0f, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace tindra
