/*
 * Shows the arrangement chain as a grid of slot cells in rows of 16, with an append cell after the
 * last slot, a numbered scene keypad, Insert, Delete and a Length stepper; every edit is forwarded
 * to the owning ArrangerTab. layoutCells stores the rectangles in cells and appendCell, which
 * serve both as mouseDown's hit areas and as paint's drawing areas. After each change the tab
 * calls layoutCells, syncControls and repaint in that order. The tab's timer calls
 * updatePlayState, which shares playState with paint so the two agree on the playing slot, and
 * repaints only the cells that changed.
 */
#include "tabs/ArrangerTimeline.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/DrumEngine.h"
#include "tabs/ArrangerTab.h"

#include <cmath>

namespace tindra
{

namespace
{
    // A 40 px cell at a 50 px pitch leaves 10 px between cells.
    constexpr int cellSize = 40;
    constexpr int cellPitch = 50;
    constexpr int cellsPerRow = 16;
} // namespace

ArrangerTimeline::ArrangerTimeline (ArrangerTab& owner) : tab (owner)
{
    titleLabel.setText ("Arrangement", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    sceneLabel.setText ("Scene", juce::dontSendNotification);
    sceneLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (sceneLabel);

    lengthLabel.setText ("Length", juce::dontSendNotification);
    lengthLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (lengthLabel);

    for (int i = 0; i < numScenes; ++i)
    {
        auto& key = keypadButtons[(size_t) i];
        key.setButtonText (juce::String (i + 1));
        // Keys do not toggle; the highlight on a key comes from syncControls' colours.
        key.setClickingTogglesState (false);
        key.onClick = [this, i] { tab.keypadPressed (i); };
        addAndMakeVisible (key);
    }

    insertButton.onClick = [this] { tab.insertPressed(); };
    deleteButton.onClick = [this] { tab.deletePressed(); };
    addAndMakeVisible (insertButton);
    addAndMakeVisible (deleteButton);

    // The stepper's range and step match the 1..8 bars that slots are clamped to.
    lengthStepper.setRange (1.0, 8.0, 1.0);
    lengthStepper.onValueChange = [this] (double v) { tab.lengthChanged (v); };
    addAndMakeVisible (lengthStepper);

    refreshColours();
}

ArrangerTimeline::~ArrangerTimeline() = default;

juce::Rectangle<int> ArrangerTimeline::getCellBounds (int slot) const
{
    return slot >= 0 && slot < maxChainSlots ? cells[(size_t) slot] : juce::Rectangle<int>();
}

//==============================================================================
void ArrangerTimeline::resized()
{
    const int W = getWidth(), H = getHeight();

    titleLabel.setBounds (14, 14, juce::jmax (0, W - 28), 22);
    layoutCells();

    // Keys start at p+16, which is x=66 at full width, so each key sits above a column of cells;
    // the Scene label is centred in the space to their left.
    const int p = juce::jmin (50, W - 32);
    sceneLabel.setBounds ((p - 50) / 2 + 16, 170, 50, 20);
    for (int i = 0; i < numScenes; ++i)
        keypadButtons[(size_t) i].setBounds (p + 16 + cellPitch * i, 160, cellSize, cellSize);

    // Bottom row: Insert, Delete, then the Length label and stepper, each taking what is left.
    int x = 16, left = juce::jmax (0, W - 32);
    // take hands out up to the wanted width from what remains: with W=232 the buttons get 90 and
    // 90, the second gap gets 12, and the label and stepper get 0.
    auto take = [&left] (int wanted) { const int w = juce::jmin (wanted, left); left -= w; return w; };
    const int y = H - 44;

    const int insertW = take (90);
    insertButton.setBounds (x, y, insertW, 28);
    x += insertW + take (8);
    const int deleteW = take (90);
    deleteButton.setBounds (x, y, deleteW, 28);
    x += deleteW + take (24);
    const int labelSpan = take (50);
    lengthLabel.setBounds (x + (labelSpan - 50) / 2, H - 40, 50, 20);
    x += labelSpan;
    lengthStepper.setBounds (x, y, take (110), 28);

    syncControls();
}

void ArrangerTimeline::layoutCells()
{
    // Clearing first leaves every slot past the new length empty, which playState treats as not
    // laid out.
    for (auto& c : cells)
        c = {};
    appendCell = {};

    const int aw = juce::jmax (0, getWidth() - 32);
    const int ah = juce::jmax (0, getHeight() - 32);
    // band is the room kept for the title above the cells; if nothing is left below it, no cell is
    // placed.
    const int band = juce::jmin (38, ah);
    if (aw == 0 || ah - band <= 0)
        return;

    auto cellAt = [band] (int i) {
        // Slot 17, for example, is in row 1, column 1: x=116 and y=16+band+50.
        return juce::Rectangle<int> (66 + (i % cellsPerRow) * cellPitch, 16 + band + (i / cellsPerRow) * cellPitch,
                                     cellSize, cellSize);
    };

    const int n = tab.chainLength();
    for (int i = 0; i < n; ++i)
        cells[(size_t) i] = cellAt (i);

    // With a full chain, the append cell sits one pitch to the right of the last slot's cell.
    appendCell = n < maxChainSlots ? cellAt (n) : cellAt (maxChainSlots - 1).translated (cellPitch, 0);
}

void ArrangerTimeline::syncControls()
{
    const int n = tab.chainLength();
    insertButton.setEnabled (n < maxChainSlots);
    // With an empty chain, the keys and the stepper keep their previous look.
    if (n < 1)
        return;

    const int selected = tab.getSelectedSlot();
    const int d = juce::jlimit (0, n - 1, selected);
    // With the append cell selected, no key is highlighted.
    const int highlighted = selected < n ? tab.slotScene (d) : -1; // the append cell highlights no key

    const auto& p = paletteOf (*this);
    for (int i = 0; i < numScenes; ++i)
    {
        auto& key = keypadButtons[(size_t) i];
        const bool on = i == highlighted;
        key.setColour (juce::TextButton::buttonColourId, on ? p.accent : p.inset);
        key.setColour (juce::TextButton::textColourOffId, on ? juce::Colours::white : p.text);
        key.setColour (juce::TextButton::textColourOnId, on ? juce::Colours::white : p.text);
    }

    // With the append cell selected, d is the last slot, the same slot lengthChanged edits.
    const int bars = tab.slotBars (d);
    const bool loops = tab.getEngine().polyrhythm.load();
    lengthStepper.valueFormat = loops ? (bars == 1 ? "%.0f loop" : "%.0f loops")
                                      : (bars == 1 ? "%.0f bar" : "%.0f bars");
    // The text is reformatted with the new unit before the value is set.
    lengthStepper.updateText();
    lengthStepper.setValue (bars, false);
}

//==============================================================================
void ArrangerTimeline::playState (int& playing, int& markerOffset) const
{
    const auto& engine = tab.getEngine();
    // While the host scene override is in effect, no slot is drawn as playing.
    playing = engine.hostSceneOverride.load() < 0 ? engine.playingSlot.load() : -1;
    // A slot that has no cell laid out counts as not playing.
    if (playing < 0 || playing >= tab.chainLength() || cells[(size_t) playing].isEmpty())
    {
        playing = -1;
        markerOffset = -1;
        return;
    }

    float f = engine.slotProgress.load();
    // NaN becomes 0; a progress of 0.5 on a 40 px cell gives an offset of 20.
    f = std::isfinite (f) ? juce::jlimit (0.0f, 1.0f, f) : 0.0f;
    markerOffset = juce::roundToInt ((float) cells[(size_t) playing].getWidth() * f);
}

void ArrangerTimeline::updatePlayState()
{
    int playing = -1, offset = -1;
    playState (playing, offset);
    // An unchanged slot and offset cost no repaint.
    if (playing == shownPlayingSlot && offset == shownMarkerOffset)
        return;

    // Only the cells that change are redrawn: the one that stopped playing and the one playing now.
    if (shownPlayingSlot >= 0 && shownPlayingSlot != playing)
        repaint (getCellBounds (shownPlayingSlot).expanded (2));
    if (playing >= 0)
        repaint (getCellBounds (playing).expanded (2));

    shownPlayingSlot = playing;
    shownMarkerOffset = offset;
}

//==============================================================================
void ArrangerTimeline::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    const int n = tab.chainLength();
    // Slot cells are tested before the append cell.
    for (int i = 0; i < n; ++i)
        if (cells[(size_t) i].contains (pos))
        {
            tab.slotClicked (i);
            return;
        }

    if (appendCell.contains (pos))
        tab.appendCellClicked();
}

void ArrangerTimeline::lookAndFeelChanged()
{
    refreshColours();
    syncControls();
}

void ArrangerTimeline::refreshColours()
{
    for (auto* label : { &titleLabel, &sceneLabel, &lengthLabel })
        label->setColour (juce::Label::textColourId, paletteOf (*this).text);
}

void ArrangerTimeline::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p.panel);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (p.border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    int playing = -1, offset = -1;
    playState (playing, offset);
    // The marker is drawn from a fresh progress value, clamped in the same way as in playState.
    float progress = tab.getEngine().slotProgress.load();
    progress = std::isfinite (progress) ? juce::jlimit (0.0f, 1.0f, progress) : 0.0f;

    const int n = tab.chainLength();
    const int selected = tab.getSelectedSlot();
    const juce::Font sceneFont (18.0f, juce::Font::bold), barsFont (12.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto c = cells[(size_t) i];
        if (c.isEmpty())
            continue;
        const auto cf = c.toFloat();
        const bool isPlaying = i == playing;

        g.setColour (isPlaying ? p.accent : p.inset);
        g.fillRoundedRectangle (cf, 5.0f);

        // The selected outline is drawn thickest, then the playing one, then the rest.
        const float thickness = i == selected ? 2.5f : (isPlaying ? 1.5f : 1.0f);
        g.setColour (i == selected || isPlaying ? p.accent : p.border);
        g.drawRoundedRectangle (cf.reduced (thickness * 0.5f), 5.0f, thickness);

        if (isPlaying)
        {
            g.setColour (p.toggleOn);
            // The marker is a 2 px bar centred on the progress point, inset 4 px at the top and
            // bottom.
            g.fillRect (cf.getX() + cf.getWidth() * progress - 1.0f, cf.getY() + 4.0f, 2.0f, cf.getHeight() - 8.0f);
        }

        g.setColour (isPlaying ? juce::Colours::white : p.text);
        g.setFont (sceneFont);
        g.drawText (juce::String (tab.slotScene (i) + 1), c, juce::Justification::centred, false);

        const int bars = tab.slotBars (i);
        // A bar count is shown only when it is not 1.
        if (bars != 1)
        {
            g.setFont (barsFont);
            g.drawText (juce::String (bars), c.reduced (3, 2), juce::Justification::topRight, false);
        }
    }

    if (! appendCell.isEmpty())
    {
        const auto af = appendCell.toFloat();
        g.setColour (p.inset);
        g.fillRoundedRectangle (af, 5.0f);

        // Any selection at or past the chain length means the append cell.
        const bool appendSelected = selected >= n;
        const float thickness = appendSelected ? 2.5f : 1.0f;
        g.setColour (appendSelected ? p.accent : p.border);
        g.drawRoundedRectangle (af.reduced (thickness * 0.5f), 5.0f, thickness);

        const auto centre = af.getCentre();
        juce::Path arrow;
        // A left-pointing arrow: a horizontal stroke, then a two-segment head at its left end.
        arrow.startNewSubPath (centre.x + 8.0f, centre.y);
        arrow.lineTo (centre.x - 8.0f, centre.y);
        arrow.startNewSubPath (centre.x - 2.0f, centre.y - 6.0f);
        arrow.lineTo (centre.x - 8.0f, centre.y);
        arrow.lineTo (centre.x - 2.0f, centre.y + 6.0f);
        g.setColour (p.textDim);
        g.strokePath (arrow, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

} // namespace tindra
