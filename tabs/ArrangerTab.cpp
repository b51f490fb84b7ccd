/*
 * Turns the page's edit actions into calls on the engine's chain operations and keeps the drawn
 * timeline in step with the chain. Every reading of the chain is clamped: a length of
 * 0..maxChainSlots, scenes 0..numScenes-1 and bars 1..8. Most edits open an undo edit, rewrite
 * out-of-range slots through normaliseChain, make their change, then call refreshTimeline and post
 * a help message. selectedSlot runs from 0 to the chain length, and the chain length itself means
 * the append cell. A 20 Hz timer relays out the timeline when the polyrhythm switch or the chain
 * length changes, and moves the play marker, but only while the page is showing.
 */
#include "tabs/ArrangerTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/ParameterLayout.h"
#include "engine/TindraAudioProcessor.h"

#include <cmath>

namespace tindra
{

namespace
{
    // Posted by both of keypadPressed's full-chain paths.
    const juce::String chainFullMessage (juce::CharPointer_UTF8 ("Chain is full \xe2\x80\x94 delete a slot to add more"));
}

ArrangerTab::ArrangerTab (TindraAudioProcessor& p, PageContext& c)
    : processor (p),
      context (c),
      engine (p.engine),
      timeline (*this)
{
    // The palette colour is set again in lookAndFeelChanged, so a theme change reaches the toggle
    // too.
    arrangerToggle.setColour (juce::ToggleButton::textColourId, paletteOf (*this).text);
    arrangerToggle.onClick = [this] {
        // This only posts help text; the parameter itself is changed through the attachment below.
        post (arrangerToggle.getToggleState() ? "Arranger: on" : "Arranger: off", ParamIds::arrangerOn);
    };
    addAndMakeVisible (arrangerToggle);
    // The attachment keeps the toggle and the arrangerOn parameter in step in both directions.
    arrangerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.parameters, ParamIds::arrangerOn, arrangerToggle);

    clearButton.onClick = [this] { clearPressed(); };
    addAndMakeVisible (clearButton);

    // Seeds the cache so that the first timer tick does not relay out the timeline without need.
    polyrhythmCache = engine.polyrhythm.load();
    // The page opens with the append cell selected.
    selectedSlot = chainLength();
    addAndMakeVisible (timeline);
    refreshTimeline();
    startTimerHz (20);
}

ArrangerTab::~ArrangerTab()
{
    stopTimer();
}

//==============================================================================
int ArrangerTab::chainLength() const noexcept
{
    // Clamped so that an out-of-range engine value never indexes past the chain; a raw -3 reads as
    // 0.
    return juce::jlimit (0, maxChainSlots, engine.chainLength.load());
}

int ArrangerTab::slotScene (int slot) const noexcept
{
    // A slot outside the chain array reads as scene 0, and slotBars reads it as 1 bar.
    if (slot < 0 || slot >= maxChainSlots)
        return 0;
    return juce::jlimit (0, numScenes - 1, engine.chain[slot].getScene());
}

int ArrangerTab::slotBars (int slot) const noexcept
{
    if (slot < 0 || slot >= maxChainSlots)
        return 1;
    return juce::jlimit (1, 8, engine.chain[slot].getBars());
}

void ArrangerTab::chainChanged()
{
    selectedSlot = chainLength();
    refreshTimeline();
}

void ArrangerTab::selectSlot (int i)
{
    // i equal to the chain length is allowed, because that index is the append cell.
    if (i < 0 || i > chainLength())
        return;
    selectedSlot = i;
    refreshTimeline();
}

void ArrangerTab::refreshTimeline()
{
    laidOutLength = chainLength();
    // The chain may have shrunk from outside the page; if slot 5 was selected and the length is
    // now 3, the selection becomes 3, the append cell.
    selectedSlot = juce::jlimit (0, laidOutLength, selectedSlot);
    // Cells are laid out first, because syncControls and paint read the new rectangles.
    timeline.layoutCells();
    timeline.syncControls();
    timeline.repaint();
}

void ArrangerTab::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

juce::String ArrangerTab::lengthUnit (int bars) const
{
    // Under polyrhythm a slot length is counted in loops rather than bars.
    if (engine.polyrhythm.load())
        return bars == 1 ? " loop" : " loops";
    return bars == 1 ? " bar" : " bars";
}

//==============================================================================
// The engine's chain operations are only trusted with a length they could have made.
static bool chainIsEditable (const DrumEngine& engine) noexcept
{
    // This checks the raw length, unlike chainLength(), so a chain the page only shows clamped is
    // never handed to an edit.
    const int raw = engine.chainLength.load();
    return raw >= 0 && raw <= maxChainSlots;
}

void ArrangerTab::normaliseChain()
{
    // A hand-edited state can leave slots out of range; the page shows them clamped,
    // and the first edit makes the chain what the page shows, so that moving or
    // copying slots never carries an out-of-range value along.
    const int n = chainLength();
    // Only slots that differ are rewritten, so a chain that is already in range adds nothing to
    // the undo step.
    for (int i = 0; i < n; ++i)
    {
        const int scene = engine.chain[i].getScene(), bars = engine.chain[i].getBars();
        if (scene != slotScene (i) || bars != slotBars (i))
            engine.setChainSlot (i, slotScene (i), slotBars (i));
    }
}

void ArrangerTab::keypadPressed (int k)
{
    if (k < 0 || k >= numScenes || ! chainIsEditable (engine))
        return;

    // The undo edit opens before normaliseChain, so any rewriting joins this same undo step.
    processor.undoHistory.beginEdit ("Arranger scene " + juce::String (k + 1));
    normaliseChain();

    const int n = chainLength();
    // s == n means the append cell is selected.
    const int s = juce::jmin (selectedSlot, n);
    const juce::String helpKey ("action.arrangerscene");

    if (s < n)
    {
        const int d = juce::jlimit (0, n - 1, s);
        // For example, if slot 2 holds scene 3 and key 3 is tapped, a one-bar slot of scene 3 is
        // inserted at 3 and selected, so each further tap adds another.
        if (slotScene (d) == k)
        {
            // Tapping a slot's own scene extends it by another one-bar slot of that scene.
            if (n >= maxChainSlots)
            {
                post (chainFullMessage, helpKey);
            }
            else
            {
                engine.insertChainSlot (d + 1, k, 1);
                selectedSlot = d + 1;
                post ("Added scene " + juce::String (k + 1), helpKey);
            }
        }
        else
        {
            // A different scene replaces the slot's scene and keeps its bar count.
            engine.setChainSlot (d, k, slotBars (d));
            post ("Slot " + juce::String (d + 1) + ": scene " + juce::String (k + 1), helpKey);
        }
    }
    else if (n >= maxChainSlots)
    {
        post (chainFullMessage, helpKey);
    }
    else
    {
        engine.insertChainSlot (n, k, 1);
        // After the append the length is n+1, and that value is the append cell.
        selectedSlot = chainLength(); // the append cell stays selected, so taps build the chain
        post ("Added scene " + juce::String (k + 1), helpKey);
    }

    refreshTimeline();
}

void ArrangerTab::insertPressed()
{
    const int n = chainLength();
    // This is checked before beginEdit, so a refused insert leaves no empty undo step.
    if (n >= maxChainSlots || ! chainIsEditable (engine))
        return;

    processor.undoHistory.beginEdit ("Arranger insert");
    normaliseChain();

    const int s = juce::jmin (selectedSlot, n);
    // The new slot goes after the selection and copies its scene: with n=4 and s=1 it lands at 2
    // with slot 1's scene. With the append cell selected, q=n appends; on an empty chain it
    // inserts scene 0 at 0.
    const int q = juce::jmin (n, s + 1);
    const int scene = n > 0 ? slotScene (juce::jlimit (0, n - 1, s)) : 0;
    engine.insertChainSlot (q, scene, 1);
    selectedSlot = q;
    refreshTimeline();
    post ("Added arranger slot " + juce::String (q + 1), "action.arrangeraddafter");
}

void ArrangerTab::deletePressed()
{
    const int n = chainLength();
    // At least one slot always remains.
    if (n <= 1 || ! chainIsEditable (engine))
        return;

    processor.undoHistory.beginEdit ("Arranger delete");
    normaliseChain();

    const bool slotSelected = selectedSlot < n;
    // With the append cell selected, the last slot is deleted.
    const int c = slotSelected ? selectedSlot : n - 1;
    engine.removeChainSlot (c);

    const int newLength = chainLength();
    // The selection keeps its position or falls back to the new last slot: with n=3 and slot 2
    // deleted it becomes 1. The append cell stays selected.
    selectedSlot = slotSelected ? juce::jmin (c, newLength - 1) : newLength;
    refreshTimeline();
    post ("Deleted arranger slot " + juce::String (c + 1), "action.arrangerdelete");
}

void ArrangerTab::clearPressed()
{
    // Clear neither checks nor normalises, because resetChain replaces the chain whatever it
    // holds.
    processor.undoHistory.beginEdit ("Arranger clear");
    engine.resetChain();
    selectedSlot = chainLength();
    refreshTimeline();
    post ("Arranger chain cleared", "action.arrangerclear");
}

void ArrangerTab::lengthChanged (double value)
{
    const int n = chainLength();
    // A non-finite value from the stepper is ignored before any undo edit opens.
    if (n < 1 || ! chainIsEditable (engine) || ! std::isfinite (value))
        return;

    // With the append cell selected, the last slot is edited: n=4 and a selection of 4 gives c=3.
    const int c = juce::jlimit (0, n - 1, selectedSlot);
    processor.undoHistory.beginEdit ("Arranger slot length", "bars " + juce::String (c));
    normaliseChain();

    // 2.6 rounds to 3 and 12 clamps to 8.
    const int bars = juce::jlimit (1, 8, juce::roundToInt (value));
    engine.setChainSlot (c, slotScene (c), bars);
    refreshTimeline();
    post ("Slot " + juce::String (c + 1) + ": " + juce::String (bars) + lengthUnit (bars), "action.arrangerbars");
}

void ArrangerTab::slotClicked (int slot)
{
    if (slot < 0 || slot >= chainLength())
        return;
    selectSlot (slot);
    post ("Arranger slot " + juce::String (slot + 1) + " selected", "action.arrangerslot");
}

void ArrangerTab::appendCellClicked()
{
    selectSlot (chainLength());
    post ("Append: tap a scene to add it to the end", "action.arrangerappend");
}

//==============================================================================
void ArrangerTab::timerCallback()
{
    // Nothing is mirrored while the page is hidden.
    if (onScreen.isShowing (*this))
        timerTick();
}

void ArrangerTab::timerTick()
{
    const bool poly = engine.polyrhythm.load();
    // Presets, the host or undo can change these without the page knowing, so they are polled.
    if (poly != polyrhythmCache || chainLength() != laidOutLength)
    {
        polyrhythmCache = poly;
        refreshTimeline();
    }
    timeline.updatePlayState();
}

//==============================================================================
void ArrangerTab::lookAndFeelChanged()
{
    arrangerToggle.setColour (juce::ToggleButton::textColourId, paletteOf (*this).text);
    repaint();
}

void ArrangerTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    g.fillAll (p.background);

    // The toolbar is empty until the first resized().
    if (toolbar.isEmpty())
        return;
    drawPanel (g, toolbar.toFloat(), p);
}

void ArrangerTab::resized()
{
    const int W = getWidth(), H = getHeight();
    // Every size clamps at 0 in a tiny window: with H=40, t=30 and g=0.
    const int w = juce::jmax (0, W - 32);
    const int t = juce::jmax (0, juce::jmin (46, H - 10));
    const int g = juce::jmax (0, juce::jmin (10, H - 10 - t));

    toolbar = { 16, 10, w, t };
    arrangerToggle.setBounds (24, 10 + (t - 24) / 2, juce::jmax (0, juce::jmin (110, w - 16)), 24);

    // Clear sits at the far end of the toolbar, away from the slot editing buttons.
    const int clearWidth = juce::jlimit (0, 90, w - 16 - 110 - 16);
    clearButton.setBounds (16 + w - 8 - clearWidth, 10 + (t - 28) / 2, clearWidth, juce::jmin (28, t));

    // The timeline is at most 260 px tall.
    timeline.setBounds (16, 10 + t + g, w, juce::jmax (0, juce::jmin (260, H - 10 - t - g)));
}

} // namespace tindra
