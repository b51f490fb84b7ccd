// The preset bar of the editor: the list, "<" and ">", and the save, overwrite
// and delete flows through inline dialogs.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

namespace
{
    // Wraps a preset name in double quotes for strip messages and dialog texts.
    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
} // namespace

// Rebuilds the combo box from the preset store. Item ids are the list index plus one, so id 0
// always means nothing is selected. System presets come first under their own heading, and user
// presets follow after a separator. The preset shown before the rebuild is then found again by
// name and reselected without applying it.
void TindraAudioProcessorEditor::refreshPresetList()
{
    // Taken before clear(), which empties the box and its shown text.
    const auto previousText = presetBox.getText();
    presetBox.clear (juce::dontSendNotification);

    const auto& store = processor.presetStore;
    const auto& list = store.getPresets();
    if (! list.empty())
    {
        const int numSystem = store.numSystemPresets;
        if (numSystem > 0)
        {
            presetBox.addSectionHeading ("System");
            for (int i = 0; i < numSystem; ++i)
                presetBox.addItem (list[(size_t) i].name, i + 1);
        }
        if ((int) list.size() > numSystem)
        {
            presetBox.addSeparator();
            presetBox.addSectionHeading ("User");
            for (int i = numSystem; i < (int) list.size(); ++i)
                presetBox.addItem (list[(size_t) i].name, i + 1);
        }
    }

    // The placeholder text is skipped, so an empty box is never matched to a preset that happens
    // to carry that name.
    if (previousText.isNotEmpty() && previousText != "Preset")
        for (int i = 0; i < (int) list.size(); ++i)
            if (list[(size_t) i].name == previousText)
            {
                presetBox.setSelectedId (i + 1, juce::dontSendNotification);
                break;
            }

    updateSaveButtonText();
}

// Shows "Edit" only when a user preset is selected. With nothing selected the id is 0 and the
// position is -1, so the button reads "Save".
void TindraAudioProcessorEditor::updateSaveButtonText()
{
    const auto& list = processor.presetStore.getPresets();
    const int position = presetBox.getSelectedId() - 1;
    const bool user = position >= 0 && position < (int) list.size() && ! list[(size_t) position].isSystem;
    savePresetButton.setButtonText (user ? "Edit" : "Save");
}

// Runs on every change of the combo box. The undo step named after the preset is begun before the
// preset is applied. Only a successful apply refreshes the pages.
void TindraAudioProcessorEditor::presetChosen()
{
    const int id = presetBox.getSelectedId();
    const auto& presets = processor.presetStore.getPresets();
    if (id >= 1 && id <= (int) presets.size())
        processor.undoHistory.beginEdit ("Preset " + quoted (presets[(size_t) id - 1].name), {}, true);
    if (id >= 1 && processor.presetStore.applyPresetByIndex (id - 1))
    {
        drumTab.refreshSteps();
        samplesTab.refreshSlotLabels();
        arrangerTab.chainChanged();
        showMissingSamplesWarning();
        // The success message is posted only when no sample is missing; otherwise the
        // missing-samples warning stays on the strip.
        if (processor.missingSamples.isEmpty())
            postMessage ("Preset: " + quoted (processor.presetStore.getPresets()[(size_t) id - 1].name));
    }
    updateSaveButtonText();
}

// Steps through all presets with wrap-around, and the synchronous notification applies the new one
// at once. For example, with n = 5 and id 1 selected, going back gives ((1 - 2) % 5 + 5) % 5 = 4,
// which is id 5. Going forward from id 5 gives 5 % 5 = 0, which is id 1. With nothing selected,
// back goes to the last preset and forward to the first.
void TindraAudioProcessorEditor::stepPreset (int direction)
{
    const int n = (int) processor.presetStore.getPresets().size();
    if (n == 0)
        return;
    const int c = presetBox.getSelectedId();
    int position;
    if (direction < 0)
        position = c >= 1 ? ((c - 2) % n + n) % n : n - 1;
    else
        position = c >= 1 ? c % n : 0;
    presetBox.setSelectedId (position + 1, juce::sendNotificationSync);
}

//==============================================================================
void TindraAudioProcessorEditor::showSavePresetDialog()
{
    // Overwrite and Delete are offered only for a user preset. Its id, name and position are
    // copied into the result handler, so later changes to the selection do not alter what the
    // dialog acts on.
    const auto& list = processor.presetStore.getPresets();
    const int position = presetBox.getSelectedId() - 1;
    juce::String currentId, currentName;
    const bool userSelected = position >= 0 && position < (int) list.size() && ! list[(size_t) position].isSystem;
    if (userSelected)
    {
        currentId = list[(size_t) position].id;
        currentName = list[(size_t) position].name;
    }

    auto* dialog = showInlineDialog ("Save Preset", "Name for the preset:");
    dialog->addTextField ("name", currentName, "Preset name:");
    dialog->addButton ("Save As", 1);
    if (userSelected)
    {
        dialog->addButton ("Overwrite", 2);
        dialog->addButton ("Delete", 3);
    }
    dialog->addButton ("Cancel", 0);
    dialog->onResult = [this, currentId, currentName, position] (int result, InlineDialog* d) {
        saveDialogResult (result, d, currentId, currentName, position);
    };
}

// Result codes: 1 is Save As, 2 is Overwrite, 3 is Delete, and 0 is Cancel. Escape and a click
// outside the card also give 0.
void TindraAudioProcessorEditor::saveDialogResult (int result, InlineDialog* dialog, juce::String currentId,
                                                   juce::String currentName, int position)
{
    // Delete replaces this dialog with a confirmation that carries the same id, name and position.
    if (result == 3)
    {
        closeInlineDialog (dialog);
        auto* confirm = showInlineDialog ("Are you sure?", quoted (currentName) + " will be permanently deleted.");
        confirm->setEmphasis (true);
        confirm->addButton ("Delete", 1);
        confirm->setButtonTextColour (1, juce::Colour (0xffff0000));
        confirm->addButton ("Cancel", 0);
        confirm->onResult = [this, currentId, currentName, position] (int r, InlineDialog* d) {
            deleteConfirmationResult (r, d, currentId, currentName, position);
        };
        return;
    }

    if (result != 1 && result != 2)
    {
        closeInlineDialog (dialog);
        return;
    }

    // An empty or all-blank name leaves the dialog open and saves nothing.
    const auto name = dialog->getFieldText ("name").trim();
    if (name.isEmpty())
        return;

    auto& store = processor.presetStore;
    juce::String newId;
    if (result == 1)
        newId = store.saveNewPreset (name);
    else if (store.updatePreset (currentId, name))
        newId = currentId;
    // An empty id means the save or update failed; the dialog stays open.
    if (newId.isEmpty())
        return;

    // The rebuild reselects by the old shown text, which is not the saved preset after Save As or
    // a rename. The saved preset is therefore selected again by its id.
    refreshPresetList();
    const auto& list = store.getPresets();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == newId)
        {
            presetBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
            break;
        }
    updateSaveButtonText();

    // When the preset file could not be written, the error warning is shown instead of the success
    // message.
    if (! reportPresetFileError())
        postMessage ((result == 2 ? "Preset updated: " : "Preset saved: ") + quoted (name));
    // Closed last, because the dialog is destroyed here and its field text is read above.
    closeInlineDialog (dialog);
}

// After a delete, the same position now holds the following preset, and the synchronous
// notification applies it. If the deleted preset was the last one, the position is past the end,
// so the default preset is selected instead. Any result other than 1 only closes the dialog.
void TindraAudioProcessorEditor::deleteConfirmationResult (int result, InlineDialog* dialog, juce::String currentId,
                                                           juce::String currentName, int position)
{
    if (result == 1)
    {
        auto& store = processor.presetStore;
        store.deletePreset (currentId);
        refreshPresetList();
        const auto& list = store.getPresets();
        if (position >= 0 && position < (int) list.size())
        {
            presetBox.setSelectedId (position + 1, juce::sendNotificationSync);
        }
        else if (! list.empty())
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].id == PresetStore::DefaultPresetId)
                {
                    presetBox.setSelectedId ((int) i + 1, juce::sendNotificationSync);
                    break;
                }
        }
        if (! reportPresetFileError())
            postMessage ("Preset deleted: " + quoted (currentName));
    }
    closeInlineDialog (dialog);
}

// Returns true when the store's last write failed. Zeroing the tick count makes the warning take
// the strip at once. After a successful write, an earlier save-error warning is replaced by the
// current missing-samples warning, which may be empty.
bool TindraAudioProcessorEditor::reportPresetFileError()
{
    // The list shows what this session holds; the warning says the file does not.
    const auto error = processor.presetStore.getLastWriteError();
    if (error.isNotEmpty())
    {
        messageTicksLeft = 0; // shown at once, not after the last message expires
        setWarning ("Could not save presets: " + error);
        return true;
    }
    if (warning.startsWith ("Could not save presets: "))
        showMissingSamplesWarning();
    return false;
}

} // namespace tindra
