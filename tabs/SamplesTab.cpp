/*
 * Builds a grid of eight lanes by four slots, each cell a name label with cross and eject buttons,
 * beside a panel of per-lane knobs. A click on a cell lights it for flashMilliseconds and
 * auditions the slot. Eject opens a file chooser whose completion, like a file dropped on a cell,
 * goes through loadChosenFile, the one path that loads a file and reports the outcome. resized
 * fills cellBounds, which clicks, drops, repaints and paint all share. Every slot edit opens an
 * undo step before it touches the engine.
 */
#include "tabs/SamplesTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/SoundFileFormats.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

// The fixed geometry in resized and paint, and the eight-by-four arrays, assume these counts;
// changing the engine's counts stops the build here.
static_assert (numLanes == 8 && slotsPerLane == 4, "the page shows 8 lanes of 4 slots");

SamplesTab::SamplesTab (TindraAudioProcessor& p, PageContext& c)
    : processor (p),
      context (c),
      engine (p.engine),
      soundPanel (p.parameters)
{
    // The default opener runs asynchronously for a single file, so chooseSampleFile returns at
    // once and done runs later on the message thread.
    launchChooser = [] (juce::FileChooser& chooser, std::function<void (const juce::FileChooser&)> done) {
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             std::move (done));
    };

    for (int j = 0; j < slots; ++j)
    {
        auto& header = headerLabels[j];
        header.setText ("Slot " + juce::String (j + 1), juce::dontSendNotification);
        header.setJustificationType (juce::Justification::centred);
        header.setFont (juce::Font (14.0f, juce::Font::bold));
        addAndMakeVisible (header);
    }

    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
        {
            auto& label = slotLabels[i][j];
            label.setJustificationType (juce::Justification::centredLeft);
            label.setFont (juce::Font (13.0f, juce::Font::plain));
            // Clicks pass through the label to the page, whose mouseDown auditions the cell
            // underneath.
            label.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (label);

            ejectButtons[i][j].onClick = [this, i, j] { chooseSampleFile (i, j); };
            addAndMakeVisible (ejectButtons[i][j]);

            crossButtons[i][j].onClick = [this, i, j] { resetSlot (i, j); };
            addAndMakeVisible (crossButtons[i][j]);
        }

    // Each lane's Tune, Decay, Filter and Drive, right of its slots.
    soundPanel.onUserChange = [this] (const juce::Component& knob, const juce::String& text, const juce::String& helpKey) {
        context.postIfUserAction (knob, text, helpKey);
    };
    soundPanel.onUserReset = [this] (const juce::Component& knob, const juce::String& text, const juce::String& helpKey) {
        context.postHelpMessage (knob, text, helpKey);
    };
    addAndMakeVisible (soundPanel);

    refreshColours();
    refreshSlotLabels();
}

SamplesTab::~SamplesTab()
{
    stopTimer();
    fileChooser.reset(); // an open dialog goes with the page; its completion never runs
}

//==============================================================================
void SamplesTab::refreshColours()
{
    const auto& p = paletteOf (*this);
    for (auto& header : headerLabels)
        header.setColour (juce::Label::textColourId, p.text);
    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
        {
            ejectButtons[i][j].setColour (juce::TextButton::buttonColourId, p.background);
            crossButtons[i][j].setColour (juce::TextButton::buttonColourId, p.background);
        }
}

void SamplesTab::lookAndFeelChanged()
{
    refreshColours();
    refreshSlotLabels();
}

void SamplesTab::refreshSlotLabels()
{
    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
            updateSlotLabel (i, j);
}

void SamplesTab::updateSlotLabel (int lane, int slot)
{
    // Out-of-range indices are ignored, so a caller on another page cannot index past the arrays.
    if (lane < 0 || lane >= lanes || slot < 0 || slot >= slots)
        return;

    auto& label = slotLabels[lane][slot];
    juce::String text;
    juce::Colour colour;
    // Missing is tested before empty, so a slot whose file is gone keeps showing its stored name,
    // in the warning colour.
    if (engine.isSlotMissing (lane, slot))
    {
        text = engine.getSlotName (lane, slot);
        colour = warningColour;
    }
    else if (engine.isSlotEmpty (lane, slot))
    {
        text = "(empty)";
        colour = paletteOf (*this).textDim;
    }
    else
    {
        text = engine.getSlotName (lane, slot);
        colour = paletteOf (*this).text;
    }
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    repaint (cellBounds[lane][slot]); // the "in project" note under the name
}

//==============================================================================
juce::String SamplesTab::slotText (int lane, int slot) const
{
    // Slots count from 1 for the user: lane 0, slot 2 reads as lane 0's long name followed by "
    // slot 3".
    return juce::String (LaneTable[(size_t) lane].longName) + " slot " + juce::String (slot + 1);
}

void SamplesTab::post (const juce::String& text, const juce::String& helpKey, const juce::Component* from)
{
    context.postHelpMessage (from != nullptr ? *from : *this, text, helpKey);
}

void SamplesTab::setWarning (const juce::String& text, const juce::Component* from)
{
    context.setWarning (from != nullptr ? *from : *this, text);
}

//==============================================================================
void SamplesTab::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo (this).getPosition();
    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
        {
            if (! cellBounds[i][j].contains (pos))
                continue;

            // Moving the flash to another cell repaints the old one so it goes dark; a second
            // click on the same cell only restarts the timer.
            if (flashLane >= 0 && (flashLane != i || flashSlot != j))
                repaint (cellBounds[flashLane][flashSlot]);
            flashLane = i;
            flashSlot = j;
            repaint (cellBounds[i][j]);
            startTimer (flashMilliseconds);
            playSlot (i, j);
            return;
        }
}

void SamplesTab::playSlot (int lane, int slot)
{
    // Only a loaded slot is auditioned; missing and empty slots post why nothing plays, under the
    // same help key.
    if (engine.isSlotMissing (lane, slot))
    {
        post (slotText (lane, slot) + ": missing \"" + engine.getSlotName (lane, slot) + "\"", "action.playsample");
    }
    else if (engine.isSlotEmpty (lane, slot))
    {
        post (slotText (lane, slot) + ": empty", "action.playsample");
    }
    else
    {
        engine.requestAudition (lane, slot);
        post (slotText (lane, slot) + ": " + engine.getSlotName (lane, slot)
                  + (engine.isSlotInProject (lane, slot) ? " (in project)" : ""),
              "action.playsample");
    }
}

void SamplesTab::timerCallback() { timerTick(); }

void SamplesTab::timerTick()
{
    // The flash is one-shot, so the timer stops on its first tick; flashLane is cleared before the
    // repaint so paint draws the cell unlit.
    stopTimer();
    const int lane = flashLane, slot = flashSlot;
    flashLane = -1;
    if (lane >= 0 && slot >= 0)
        repaint (cellBounds[lane][slot]);
}

//==============================================================================
void SamplesTab::chooseSampleFile (int lane, int slot)
{
    post (slotText (lane, slot) + ": load a sound file", "action.loadsample");

    // Any dialog still open from an earlier click is destroyed before the new one is built, so
    // only the latest dialog can load.
    fileChooser.reset();
    // Opens on the desktop with the native dialog, filtered by SoundFileFormats::chooserPatterns.
    fileChooser = std::make_unique<juce::FileChooser> ("Load sample (WAV, AIFF, FLAC, Ogg Vorbis)",
                                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                       SoundFileFormats::chooserPatterns, true, false, nullptr);

    // The page may be gone when the dialog ends (the host closed the window).
    juce::Component::SafePointer<SamplesTab> safeThis (this);
    // The callback may run long after this call, so it holds lane and slot by value; a cancelled
    // dialog gives an empty file, which loadChosenFile drops.
    launchChooser (*fileChooser, [safeThis, lane, slot] (const juce::FileChooser& chooser) {
        if (auto* tab = safeThis.getComponent())
            tab->loadChosenFile (lane, slot, chooser.getResult());
    });
}

void SamplesTab::loadChosenFile (int lane, int slot, const juce::File& file, const juce::Component* from)
{
    // The empty check comes before beginEdit, so a cancel leaves no undo step behind.
    if (file.getFullPathName().isEmpty())
        return;

    juce::String problem;
    processor.undoHistory.beginEdit ("Load sample"); // a refused file leaves a step that undo passes over
    if (engine.loadSampleFile (lane, slot, file, problem))
    {
        updateSlotLabel (lane, slot);
        setWarning ({}, from);
        post (slotText (lane, slot) + ": " + file.getFileNameWithoutExtension(), "action.loadsample", from);
    }
    else
    {
        // With an empty problem the brackets are left out, e.g. "Could not load sample: loop.txt".
        setWarning ("Could not load sample: " + file.getFileName() + (problem.isEmpty() ? juce::String() : " (" + problem + ")"), from);
    }
}

void SamplesTab::resetSlot (int lane, int slot)
{
    processor.undoHistory.beginEdit ("Reset sample");
    engine.resetSlotToDefault (lane, slot);
    updateSlotLabel (lane, slot);
    setWarning ({});
    post (slotText (lane, slot) + ": reset", "action.resetsample");
}

//==============================================================================
juce::Point<int> SamplesTab::cellAt (juce::Point<int> position) const
{
    // A linear scan over the 32 cells; x is the lane and y the slot. Points in the gaps or outside
    // the grid give { -1, -1 }.
    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
            if (cellBounds[i][j].contains (position))
                return { i, j };
    return { -1, -1 };
}

void SamplesTab::setDropTarget (juce::Point<int> cell)
{
    // Drag moves within one cell repaint nothing; otherwise only the cell losing and the cell
    // gaining the highlight are redrawn.
    if (cell == dropTarget)
        return;
    if (dropTarget.x >= 0)
        repaint (cellBounds[dropTarget.x][dropTarget.y]);
    dropTarget = cell;
    if (dropTarget.x >= 0)
        repaint (cellBounds[dropTarget.x][dropTarget.y]);
}

bool SamplesTab::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void SamplesTab::fileDragEnter (const juce::StringArray&, int x, int y)
{
    setDropTarget (cellAt ({ x, y }));
}

void SamplesTab::fileDragMove (const juce::StringArray&, int x, int y)
{
    setDropTarget (cellAt ({ x, y }));
}

void SamplesTab::fileDragExit (const juce::StringArray&)
{
    setDropTarget ({ -1, -1 });
}

void SamplesTab::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The highlight is cleared first, even when the drop lands between cells and loads nothing.
    setDropTarget ({ -1, -1 });
    const auto cell = cellAt ({ x, y });
    if (cell.x < 0 || files.isEmpty())
        return;

    // One slot takes one sound: the first file dropped.
    loadChosenFile (cell.x, cell.y, juce::File (files[0]));
}

//==============================================================================
void SamplesTab::resized()
{
    // Column width: the page width less 158 and the knob column, less 24 for three 8-pixel gaps,
    // split four ways. With 758 left after the knob column, cw = (758 - 158 - 24) / 4 = 144. A
    // very narrow page makes cw as low as -6; paint skips such cells.
    const int cw = (juce::jmax (getWidth() - 158 - soundColumnWidth, 0) - 24) / 4;
    for (int j = 0; j < slots; ++j)
    {
        const int cx = 122 + j * (cw + 8);
        headerLabels[j].setBounds (cx, 26, cw, 22);
        for (int i = 0; i < lanes; ++i)
        {
            // Rows count upward: lane 0 at y 483, each next lane 61 higher, so lane 7 sits at 56;
            // 53-tall cells leave 8-pixel gaps.
            const int cy = 483 - 61 * i;
            cellBounds[i][j] = { cx, cy, cw, 53 };
            // The label stops 72 pixels short of the cell's right edge, leaving room for the two
            // 22-pixel buttons.
            slotLabels[i][j].setBounds (cx + 8, cy, juce::jmax (cw - 72, 0), 53);
            crossButtons[i][j].setBounds (cx + cw - 56, cy + 15, 22, 22);
            ejectButtons[i][j].setBounds (cx + cw - 30, cy + 15, 22, 22);
        }
    }

    // The knobs' rows line up with the slots' rows; the column names with the slot headers.
    soundPanel.setBounds (122 + 4 * juce::jmax (cw, 0) + 24 + 12, 26, LaneSoundPanel::preferredWidth, 536 - 26);
}

void SamplesTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const int w = getWidth();

    g.fillAll (p.background);
    drawPanel (g, { 16.0f, 10.0f, (float) (w - 32), 546.0f }, p);

    for (int i = 0; i < lanes; ++i)
        for (int j = 0; j < slots; ++j)
        {
            const auto r = cellBounds[i][j];
            // Cells with no area, before the first layout or on a very narrow page, are skipped.
            if (r.getWidth() <= 0 || r.getHeight() <= 0)
                continue;
            const bool lit = i == flashLane && j == flashSlot;
            const bool dropHere = i == dropTarget.x && j == dropTarget.y;
            // Flash and drop target share a tint 35% of the way to the accent; only a drop target
            // gets the 2-pixel outline, other cells a half-pixel-offset 1-pixel one.
            g.setColour (lit || dropHere ? p.control.interpolatedWith (p.accent, 0.35f) : p.control);
            g.fillRoundedRectangle (r.toFloat(), 4.0f);
            g.setColour (lit || dropHere ? p.accent : p.controlOutline);
            if (dropHere)
                g.drawRoundedRectangle (r.toFloat().reduced (1.0f), 4.0f, 2.0f);
            else
                g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (r.getWidth() - 1, 0),
                                        (float) juce::jmax (r.getHeight() - 1, 0), 4.0f, 1.0f);

            // A sound that came from the project (its file is gone or changed): a quiet note under its name.
            if (engine.isSlotInProject (i, j))
            {
                // The note takes the label's x and width so it lines up under the name, 17 pixels
                // above the cell's bottom.
                const auto label = slotLabels[i][j].getBounds();
                g.setColour (p.textDim);
                g.setFont (juce::Font (11.0f, juce::Font::plain));
                g.drawText ("in project", label.getX() + 5, r.getBottom() - 17, label.getWidth() - 5, 13,
                            juce::Justification::centredLeft, true);
            }
        }

    g.setColour (p.text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    for (int i = 0; i < lanes; ++i)
        g.drawText (LaneTable[(size_t) i].shortName, 36, 479 - 61 * i, 70, 61, juce::Justification::centredRight, true);
}

} // namespace tindra
