#pragma once

#include "editor/TindraLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** The mixer's vertical volume fader. Its track doubles as a level meter: the
    lower part fills with a green-amber-red gradient up to meterLevel. The
    look-and-feel hands the drawing to drawLinearSlider below; everything else
    (mouse, keyboard, value) is the ordinary slider's. */
class MeterFader : public juce::Slider,
                   public TindraLookAndFeel::CustomLinearSlider
{
public:
    MeterFader();
    ~MeterFader() override;

    /** Meter fill as a fraction of the track height: 0 empty, 1 full. Values
        outside 0..1 (or not numbers) draw as empty or full. Written by the mixer's timer. */
    float meterLevel = 0.0f;

    static constexpr juce::uint32 meterGreen = 0xff4ab86b;
    static constexpr juce::uint32 meterAmber = 0xffeec022;
    static constexpr juce::uint32 meterRed = 0xffc24a4a;

    /** Sets meterLevel and repaints only the part of the track between the old and the
        new fill height (a whole meter fader redrawn 30 times a second costs more than the
        sliver that moves). */
    void setMeterLevel (float newLevel);

    /** The track inside the slider's drawing area. */
    static juce::Rectangle<float> trackArea (juce::Rectangle<float> sliderArea) noexcept;

    /** The thumb inside the slider's drawing area, for the slider's position in it. */
    static juce::Rectangle<float> thumbArea (juce::Rectangle<float> sliderArea, float sliderPos) noexcept;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos) override;

    /** Opaque: the fader fills its bounds with the panel colour it stands on, so a meter's
        repaint never makes the page draw its panels again (several times the meter's cost). */
    void paint (juce::Graphics&) override;

    void colourChanged() override;
    void lookAndFeelChanged() override;

private:
    // The slider's track and thumb colours, kept at hand: looking a colour up by its id
    // builds its name each time, too slow for 30 meter repaints a second.
    juce::Colour trackColour, thumbColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterFader)
};

/** Decibel text of a linear gain: "+6.0 dB", "-3.1 dB"; "-inf dB" at or below -60 dB. */
juce::String gainToDbText (float gain);

/** The meter fill (0..1) of a linear level: -60 dB .. 0 dB spread linearly over the track. */
float meterLevelForGain (float gain) noexcept;

/** One tick of meter ballistics: the held level jumps to a new peak and otherwise
    falls by 0.85 a tick. Returns true when the fader's meterLevel changed (and the
    fader was asked to repaint). Peaks that are not numbers count as silence; huge
    ones are held no higher than +12 dB so that a glitch cannot pin the meter. */
bool stepMeterBallistics (float& meterHold, float peak, MeterFader& fader);

} // namespace tindra
