#include "tabs/MeterFader.h"
#include "editor/TindraLookAndFeel.h"

#include <cmath>

namespace tindra
{

namespace
{
    constexpr float floorDb = -60.0f;
    constexpr float floorGain = 0.001f; // -60 dB
    constexpr float ceilingGain = 4.0f; // +12 dB
    constexpr float fallPerTick = 0.85f;
} // namespace

MeterFader::MeterFader()
{
    setOpaque (true);
    colourChanged();
}
MeterFader::~MeterFader() = default;

juce::Rectangle<float> MeterFader::trackArea (juce::Rectangle<float> area) noexcept
{
    // Centred, at least 4 px wide, 6 px in from both ends.
    const float tw = juce::jmax (0.32f * area.getWidth(), 4.0f);
    return { area.getX() + (area.getWidth() - tw) * 0.5f, area.getY() + 6.0f, tw, juce::jmax (0.0f, area.getHeight() - 12.0f) };
}

namespace
{
    float drawableLevel (float level) noexcept
    {
        return level >= 0.0f ? juce::jmin (level, 1.0f) : 0.0f; // negative or not a number: empty
    }
} // namespace

void MeterFader::setMeterLevel (float newLevel)
{
    const float before = drawableLevel (meterLevel), after = drawableLevel (newLevel);
    meterLevel = newLevel;
    if (before == after)
        return;

    const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const auto track = trackArea (area);
    const float top = track.getBottom() - juce::jmax (before, after) * track.getHeight();
    const float bottom = track.getBottom() - juce::jmin (before, after) * track.getHeight();
    const auto sliver = juce::Rectangle<float> (track.getX(), top, track.getWidth(), bottom - top)
                            .expanded (1.0f)
                            .getSmallestIntegerContainer();

    // The thumb hides the track behind it: the rows it covers whole, across the sliver, are
    // left out (the meter is drawn there when the thumb moves away).
    const auto thumb = thumbArea (area, getPositionOfValue (getValue()));
    const int hiddenTop = (int) std::ceil (thumb.getY()) + 1, hiddenBottom = (int) std::floor (thumb.getBottom()) - 1;
    if (hiddenBottom <= hiddenTop || ! thumbColour.isOpaque()
        || thumb.getX() > (float) sliver.getX() || thumb.getRight() < (float) sliver.getRight())
    {
        repaint (sliver);
        return;
    }

    const auto above = sliver.withBottom (juce::jmin (sliver.getBottom(), hiddenTop));
    const auto below = sliver.withTop (juce::jmax (sliver.getY(), hiddenBottom));
    if (above.getHeight() > 0)
        repaint (above);
    if (below.getHeight() > 0)
        repaint (below);
}

juce::Rectangle<float> MeterFader::thumbArea (juce::Rectangle<float> area, float sliderPos) noexcept
{
    // At least 20 wide where there is room, never wider than the fader less 2; 14 high, centred
    // on the position, which stays on the track.
    const auto track = trackArea (area);
    const float width = juce::jmax (0.0f, juce::jmin (juce::jmax (track.getWidth() * 4.5f, 20.0f), area.getWidth() - 2.0f));
    const float bottom = area.getBottom() - 6.0f;
    float centre = std::isfinite (sliderPos) ? sliderPos : bottom;
    centre = centre < track.getY() ? track.getY() : juce::jmin (centre, bottom);
    return { area.getX() + (area.getWidth() - width) * 0.5f, centre - 7.0f, width, 14.0f };
}

void MeterFader::colourChanged()
{
    trackColour = findColour (juce::Slider::backgroundColourId);
    thumbColour = findColour (juce::Slider::thumbColourId);
}

void MeterFader::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    colourChanged();
}

void MeterFader::paint (juce::Graphics& g)
{
    g.fillAll (paletteOf (*this).panel);
    juce::Slider::paint (g);
}

void MeterFader::drawLinearSlider (juce::Graphics& g, int xi, int yi, int widthi, int heighti, float sliderPos)
{
    const auto x = (float) xi, y = (float) yi, width = (float) widthi, height = (float) heighti;

    const auto track = trackArea ({ x, y, width, height });
    const float tw = track.getWidth(), tx = track.getX(), ty = track.getY(), th = track.getHeight();

    // The meter's repaints are slivers of the track: only one that reaches a rounded end
    // needs the rounded outline, the rest is a plain rectangle.
    g.setColour (trackColour);
    const auto ends = juce::Rectangle<float> (tx, ty, tw, 3.0f);
    if (g.clipRegionIntersects (ends.getSmallestIntegerContainer())
        || g.clipRegionIntersects (ends.withY (ty + th - 3.0f).getSmallestIntegerContainer()))
        g.fillRoundedRectangle (tx, ty, tw, th, 2.0f);
    else
        g.fillRect (tx, ty, tw, th);

    // Meter: the gradient always spans the whole track, so a height always has the same colour.
    const float level = drawableLevel (meterLevel);

    if (level > 0.0f && th > 0.0f)
    {
        // Up to 70 % the gradient is plain green: only the part above it pays for the gradient.
        constexpr float greenUpTo = 0.70f;
        const float fillTop = ty + th - level * th, greenTop = ty + th - greenUpTo * th;
        g.setColour (juce::Colour (meterGreen));
        g.fillRect (tx, juce::jmax (fillTop, greenTop), tw, ty + th - juce::jmax (fillTop, greenTop));

        const auto upper = juce::Rectangle<float> (tx, fillTop, tw, greenTop - fillTop);
        if (fillTop < greenTop && g.clipRegionIntersects (upper.getSmallestIntegerContainer()))
        {
            juce::ColourGradient gradient (juce::Colour (meterGreen), tx, ty + th, juce::Colour (meterRed), tx, ty, false);
            gradient.addColour (greenUpTo, juce::Colour (meterGreen));
            gradient.addColour (0.88, juce::Colour (meterAmber));
            g.setGradientFill (gradient);
            g.fillRect (upper);
        }
    }

    const auto thumb = thumbArea ({ x, y, width, height }, sliderPos);
    const float bx = thumb.getX(), by = thumb.getY(), bw = thumb.getWidth();

    if (bw <= 0.0f || ! g.clipRegionIntersects (thumb.expanded (1.0f).getSmallestIntegerContainer()))
        return;

    const auto& palette = paletteOf (*this);
    g.setColour (thumbColour);
    g.fillRoundedRectangle (bx, by, bw, 14.0f, 2.5f);
    g.setColour (palette.background);
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, juce::jmax (0.0f, bw - 1.0f), 13.0f, 2.5f, 1.0f);
    g.setColour (palette.accent);
    g.fillRect (bx + 3.0f, by + 6.0f, juce::jmax (0.0f, bw - 6.0f), 2.0f);
}

//==============================================================================
juce::String gainToDbText (float gain)
{
    if (! (gain > 0.0f))
        return "-inf dB";

    const float d = juce::jmax (20.0f * std::log10 (gain), floorDb);
    if (d <= floorDb)
        return "-inf dB";

    return (d >= 0.0f ? "+" : "") + juce::String (d, 1) + " dB";
}

float meterLevelForGain (float gain) noexcept
{
    if (! (gain > 0.0f))
        return 0.0f;
    const float d = juce::jmax (20.0f * std::log10 (gain), floorDb);
    return juce::jlimit (0.0f, 1.0f, (d - floorDb) / -floorDb);
}

bool stepMeterBallistics (float& meterHold, float peak, MeterFader& fader)
{
    if (! (peak > 0.0f))
        peak = 0.0f; // silence, negative or not a number
    peak = juce::jmin (peak, ceilingGain);

    float next = juce::jmax (meterHold * fallPerTick, peak);
    if (next < floorGain)
        next = 0.0f; // below the bottom of the meter: rest at zero rather than decay for ever

    if (next == meterHold)
        return false;
    meterHold = next;

    const float level = meterLevelForGain (next);
    if (level == fader.meterLevel)
        return false;

    fader.setMeterLevel (level);
    return true;
}

} // namespace tindra
