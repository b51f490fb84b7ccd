#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tindra
{

/** A small rotary knob for one sound-shaping value. Dragging up or down turns it; with Shift
    held when the drag starts it turns ten times more finely; a double-click puts it back to
    its default. It draws itself in the palette of the editor it is shown in: a ring, the arc from its rest point (the
    centre for a two-sided value, the left end otherwise) to the value in the accent colour,
    and a pointer. */
class ShapeKnob : public juce::Slider
{
public:
    static constexpr int normalDragPixels = 160; // pixels for the whole range
    static constexpr int fineDragPixels = 1600;

    ShapeKnob();

    /** The value a double-click returns to, which is also where the arc starts when it lies
        inside the range (a centre-detented knob such as Tune or Filter). */
    void setDefault (double value);

    /** Called after a double-click has put the knob back to its default. */
    std::function<void()> onReset;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    double defaultValue = 0.0;
};

} // namespace tindra
