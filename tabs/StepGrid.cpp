/*
 * Lays out and paints the lane-by-step grid of StepButton cells, shows the engine's pattern for
 * the scene being edited, and turns edits to cells and boxes into pattern changes. The constructor
 * wires every cell, and each lane's step-count and length boxes, to handlers. Each handler opens a
 * named edit on the context, changes the pattern through model.patterns, and posts a help message.
 * laneCountCache, laneLengthCache and polyrhythm hold the lane shapes the layout was built from.
 * syncLaneShapes compares them with the engine, while stepBounds, resized and the halos read only
 * these caches. updatePlayPositions repaints just the halo areas that moved.
 */
#include "tabs/StepGrid.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/DrumEngine.h"
#include "engine/ScenePattern.h"
#include "tabs/GridMetrics.h"

#include <cmath>

namespace tindra
{

using namespace GridMetrics;

namespace
{
    const juce::Colour white { 0xffffffff };

    /** The first row's top, below the column numbers. */
    constexpr int rowsTop = gridTop - stepNumberY;

    int rowY (int lane) noexcept { return rowsTop + rowOffset (lane); }
} // namespace

//==============================================================================
StepGrid::StepGrid (DrumEngine& engine, PageContext& c)
    : model (engine),
      context (c)
{
    for (int l = 0; l < numLanes; ++l)
        for (int i = 0; i < maxSteps; ++i)
        {
            auto& cell = stepButtons[l][i];
            // Each lambda captures its lane and step by value, so the handler knows which cell
            // fired.
            cell.onClick = [this, l, i] { stepClicked (l, i); };
            cell.onVolumeChange = [this, l, i] (float v) { stepVolumeChanged (l, i, v); };
            cell.onAttributeChange = [this, l, i] (StepAttribute a, int v) { stepAttributeChanged (l, i, a, v); };
            addAndMakeVisible (cell);
        }

    for (int l = 0; l < numLanes; ++l)
    {
        stepCountBoxes[l].onValueChange = [this, l] (int n) { stepCountChanged (l, n); };
        lengthBoxes[l].setRange (3, 16);
        lengthBoxes[l].onValueChange = [this, l] (int n) { lengthChanged (l, n); };
        // The boxes stay hidden until resized shows them in polyrhythm mode.
        addChildComponent (stepCountBoxes[l]);
        addChildComponent (lengthBoxes[l]);
    }
    // The caches, polyrhythm and playPositions are filled from the engine here, so the first
    // layout and paint match the engine's current state.
    refreshLaneBoxes();
    polyrhythm = model.polyrhythm.load();

    for (int l = 0; l < numLanes; ++l)
        playPositions[l] = model.playPosition[l].load();

    refreshColours();
}

//==============================================================================
void StepGrid::refreshSteps()
{
    for (int l = 0; l < numLanes; ++l)
        for (int i = 0; i < maxSteps; ++i)
            showStep (l, i);
}

void StepGrid::showStep (int lane, int step)
{
    const int s = editedScene (model);
    // Any nonzero value lights the cell.
    const int value = model.steps[s][lane][step].load (std::memory_order_relaxed);
    auto& cell = stepButtons[lane][step];
    cell.setOn (value != 0);
    cell.setVolume (model.stepVolumes[s][lane][step].load (std::memory_order_relaxed));
    cell.setAttributes (model.patterns.getStepAttribute (s, lane, step, StepAttribute::chance),
                        model.patterns.getStepAttribute (s, lane, step, StepAttribute::repeats),
                        model.patterns.getStepAttribute (s, lane, step, StepAttribute::nudge));
    // A label appears only on a lit cell in per-step mode: slotOfStep gives the slot that the
    // value encodes, and slotText receives that slot minus one.
    cell.setLabel (model.perStepMode[lane].load() && value != 0 ? slotText (ScenePattern::slotOfStep (value) - 1) : juce::String());
}

void StepGrid::setEdited (std::optional<StepAttribute> attribute)
{
    for (auto& lane : stepButtons)
        for (auto& cell : lane)
            cell.setEdited (attribute);
}

void StepGrid::setBoxes (int lane, int count, int length)
{
    laneCountCache[lane] = count;
    laneLengthCache[lane] = length;
    // The step count may reach twice the length, within maxSteps and never below 2. For example, a
    // length of 5 allows 2..10 steps when maxSteps is at least 10.
    stepCountBoxes[lane].setRange (2, juce::jmax (2, juce::jmin (2 * length, maxSteps)));
    stepCountBoxes[lane].setValue (count);
    lengthBoxes[lane].setValue (length);
}

void StepGrid::refreshLaneBoxes()
{
    const int s = editedScene (model);
    for (int l = 0; l < numLanes; ++l)
        setBoxes (l, model.laneStepCounts[s][l].load(), model.laneLengths[s][l].load());
}

bool StepGrid::syncLaneShapes()
{
    // Returns true when anything the layout depends on has changed, so a caller can lay the grid
    // out again only then.
    bool changed = false;
    const bool poly = model.polyrhythm.load();
    if (poly != polyrhythm)
    {
        polyrhythm = poly;
        changed = true;
    }

    const int s = editedScene (model);
    for (int l = 0; l < numLanes; ++l)
    {
        const int count = model.laneStepCounts[s][l].load (std::memory_order_relaxed);
        const int length = model.laneLengths[s][l].load (std::memory_order_relaxed);
        // Only lanes whose shape differs from the cache get their boxes reset, so unchanged boxes
        // are not rewritten on every call.
        if (count == laneCountCache[l] && length == laneLengthCache[l])
            continue;
        setBoxes (l, count, length);
        changed = true;
    }
    return changed;
}

void StepGrid::updatePlayPositions()
{
    // Halos stretched by a pixel up and down meet their neighbours, so the halos of lanes
    // playing the same column join into one strip: the repaint is then a few rectangles, not
    // sixteen, and every rounded shape the repaint draws is clipped that much faster.
    juce::RectangleList<int> dirty;
    for (int l = 0; l < numLanes; ++l)
    {
        const int position = model.playPosition[l].load (std::memory_order_relaxed);
        if (position == playPositions[l])
            continue;
        // The halo to erase comes from the stored position, so it must be taken before that store
        // is overwritten.
        const auto oldHalo = haloBounds (l, playPositions[l]);
        playPositions[l] = position;
        if (! oldHalo.isEmpty())
            dirty.add (oldHalo.expanded (0, (rowPitch - cellSize - 2 * haloRoom + 1) / 2));
        const auto newHalo = haloBounds (l, position);
        if (! newHalo.isEmpty())
            dirty.add (newHalo.expanded (0, (rowPitch - cellSize - 2 * haloRoom + 1) / 2));
    }

    dirty.consolidate();
    for (const auto& area : dirty)
        repaint (area);
}

//==============================================================================
void StepGrid::refreshColours()
{
    const auto& p = paletteOf (*this);

    for (auto& lane : stepButtons)
        for (auto& cell : lane)
            if (cell.offColour != p.inset || cell.onColour != p.accent || cell.labelColour != white)
            {
                cell.offColour = p.inset;
                cell.onColour = p.accent;
                cell.labelColour = white;
                cell.repaint();
            }

    for (int l = 0; l < numLanes; ++l)
        for (auto* box : { &stepCountBoxes[l], &lengthBoxes[l] })
            if (box->backgroundColour != p.inset || box->textColour != p.text)
            {
                box->backgroundColour = p.inset;
                box->textColour = p.text;
                box->repaint();
            }
}

void StepGrid::lookAndFeelChanged()
{
    refreshColours();
    repaint();
}

//==============================================================================
int StepGrid::effectiveStepCount (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return 0;
    // Outside polyrhythm mode every lane shows 16 steps, whatever its stored count.
    return polyrhythm ? juce::jlimit (1, maxSteps, laneCountCache[lane]) : 16;
}

juce::Rectangle<int> StepGrid::stepBounds (int lane, int step) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return {};

    const int n = effectiveStepCount (lane);
    const int length = polyrhythm ? juce::jlimit (1, 16, laneLengthCache[lane]) : 16;
    // f is the pixel distance between step starts: the lane's length in columns spread over its
    // steps. With length 16 and 16 steps, f equals columnPitch and each cell is cellSize wide.
    // With length 4 and 3 steps, each step spans 4/3 of a column, and the cell widens by about a
    // third of columnPitch, never to less than 12 pixels.
    const double f = (double) columnPitch * length / n;
    // std::round takes halves away from zero.
    const int x = haloRoom + (int) std::round (step * f);
    const int x2 = haloRoom + (int) std::round ((step + 1) * f);
    return { x, rowY (lane), juce::jmax (12, x2 - x - columnPitch + cellSize), cellSize };
}

juce::Rectangle<int> StepGrid::haloBounds (int lane, int position) const noexcept
{
    // A position outside the lane's shown steps, such as a negative one, has no halo, so callers
    // test isEmpty.
    if (position < 0 || position >= effectiveStepCount (lane))
        return {};
    return stepBounds (lane, position).expanded (haloRoom);
}

void StepGrid::resized()
{
    for (int l = 0; l < numLanes; ++l)
    {
        const int count = effectiveStepCount (l);
        for (int i = 0; i < maxSteps; ++i)
        {
            auto& cell = stepButtons[l][i];
            cell.setBounds (stepBounds (l, i));
            // Cells past the lane's count are still laid out but hidden.
            cell.setVisible (i < count);
        }

        const int ry = rowY (l);
        // The length box sits 20 pixels below the step-count box, at the same fixed x for every
        // lane.
        stepCountBoxes[l].setBounds (haloRoom + 766, ry, 34, 18);
        lengthBoxes[l].setBounds (haloRoom + 766, ry + 20, 34, 18);
        stepCountBoxes[l].setVisible (polyrhythm);
        lengthBoxes[l].setVisible (polyrhythm);
    }
}

void StepGrid::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);

    g.setColour (p.text);
    // The column numbers 1 to 16 are drawn only when the repaint touches the 20-pixel header
    // strip, so repaints that miss the header skip the text.
    if (g.clipRegionIntersects ({ haloRoom, 0, 16 * columnPitch, 20 }))
    {
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        for (int i = 0; i < 16; ++i)
            g.drawText (juce::String (i + 1), haloRoom + i * columnPitch, 0, cellSize, 20,
                        juce::Justification::centred, false);
    }

    // The cells paint over this, leaving a 4-pixel halo around each playing cell.
    g.setColour (p.toggleOn.withAlpha (0.4f));
    for (int l = 0; l < numLanes; ++l)
    {
        const auto halo = haloBounds (l, playPositions[l]);
        if (! halo.isEmpty() && g.clipRegionIntersects (halo))
            g.fillRoundedRectangle (halo.toFloat(), 5.0f);
    }
}

//==============================================================================
void StepGrid::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

void StepGrid::stepClicked (int lane, int step)
{
    const int s = editedScene (model);
    // The edit is opened before the pattern changes, here with an empty key. The volume,
    // attribute, step-count and length handlers instead pass a key built from the scene and lane,
    // plus the step where there is one.
    context.beginEdit (laneName (lane) + " step " + juce::String (step + 1), {});
    const bool perStep = model.perStepMode[lane].load();
    // clickStep returns the step's new value. 0 means off; in per-step mode any other value is
    // reported as the slot number.
    const int next = model.patterns.clickStep (s, lane, step);
    showStep (lane, step);

    juce::String text = laneName (lane) + " step " + juce::String (step + 1);
    if (next == 0)
        text << ": off";
    else if (perStep)
        text << ": slot " << next;
    else
        text << ": on";
    post (text, "action.step");
}

void StepGrid::stepVolumeChanged (int lane, int step, float v)
{
    // The volume is cleaned before it is stored and reported. The message rounds it to a
    // percentage, so 0.456 shows as 46%.
    v = ScenePattern::cleanVolume (v);
    const int s = editedScene (model);
    context.beginEdit (laneName (lane) + " step " + juce::String (step + 1) + " volume",
                       "volume " + juce::String (s) + " " + juce::String (lane) + " " + juce::String (step));
    model.patterns.setStepVolume (s, lane, step, v);
    post (laneName (lane) + " step " + juce::String (step + 1) + ": volume "
              + juce::String ((int) std::lround (v * 100.0f)) + "%",
          "action.stepvolume");
}

void StepGrid::stepAttributeChanged (int lane, int step, StepAttribute attribute, int value)
{
    const int s = editedScene (model);
    const auto& info = infoOf (attribute);
    const auto stepName = laneName (lane) + " step " + juce::String (step + 1);
    context.beginEdit (stepName + " " + info.name,
                       juce::String (info.key) + " " + juce::String (s) + " " + juce::String (lane) + " " + juce::String (step));
    // The message reports the value setStepAttribute returns, which is what the pattern kept, not
    // necessarily what the drag asked for.
    value = model.patterns.setStepAttribute (s, lane, step, attribute, value);

    juce::String text = stepName + ": " + info.name + " ";
    switch (attribute)
    {
        case StepAttribute::chance: post (text + juce::String (value) + "%", "action.stepchance"); break;
        case StepAttribute::repeats: post (text + juce::String (value), "action.steprepeats"); break;
        case StepAttribute::nudge: post (text + juce::String (value) + "%", "action.stepnudge"); break;
    }
}

void StepGrid::stepCountChanged (int lane, int count)
{
    const int s = editedScene (model);
    context.beginEdit (laneName (lane) + " steps", "steps " + juce::String (s) + " " + juce::String (lane));
    model.patterns.setStepCount (s, lane, count);
    // The cache takes the value just written, so syncLaneShapes compares against it from now on.
    laneCountCache[lane] = count;
    if (onLayoutChange)
        onLayoutChange();

    const int length = juce::jlimit (1, 16, model.patterns.getLength (s, lane));
    post (laneName (lane) + ": " + juce::String (count) + " steps over " + juce::String (length), "action.lanesteps");
}

void StepGrid::lengthChanged (int lane, int length)
{
    const int s = editedScene (model);
    context.beginEdit (laneName (lane) + " loop length", "length " + juce::String (s) + " " + juce::String (lane));
    // The old count and length are read before setLength, which may change the count and returns
    // the count the lane ends up with.
    const int oldCount = model.patterns.getStepCount (s, lane);
    const int oldLength = model.patterns.getLength (s, lane);

    const int count = model.patterns.setLength (s, lane, length);
    laneLengthCache[lane] = length;

    const int cap = ScenePattern::maxStepCount (length);
    // The box's upper limit follows the new length at once, never below 2.
    stepCountBoxes[lane].setRange (2, juce::jmax (2, cap));
    // The count box is rewritten only when setLength changed the count.
    if (count != oldCount)
    {
        laneCountCache[lane] = count;
        stepCountBoxes[lane].setValue (count);
    }
    if (onLayoutChange)
        onLayoutChange();

    // The message names the new step count only when the old count differed from the old length
    // and was above the new cap; otherwise it reports just the loop length.
    const bool cut = oldCount != oldLength && oldCount > cap;
    if (cut)
        post (laneName (lane) + ": " + juce::String (count) + " steps over " + juce::String (length), "action.lanelength");
    else
        post (laneName (lane) + ": loop length " + juce::String (length) + " of 16", "action.lanelength");
}

} // namespace tindra
