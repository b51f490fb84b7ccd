/*
 * Tests the editor's preset bar: the save, overwrite and delete dialogs, the keys that confirm or
 * cancel them, stepping through presets with wrap-around, unusual names, failed writes and two
 * processors sharing one user presets file. The fixture deletes the user presets file before it
 * builds the processor and editor, so each test starts with the system presets only; teardown
 * makes the folder writable again and deletes the file. Helpers click a button and then pump
 * messages so the dialog has opened or closed before the checks run. The combo box ids are 1-based
 * positions in the preset list.
 */
#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tindra
{
namespace
{

struct PresetBarFixture : ::testing::Test
{
    PresetBarFixture()
    {
        // The file is deleted before the processor exists, since a new processor reads it, as the
        // reopened and two-instance tests show.
        PresetStore::getUserPresetsFile().deleteFile();
        processor = std::make_unique<TindraAudioProcessor>();
        editor = std::make_unique<TindraAudioProcessorEditor> (*processor);
    }
    ~PresetBarFixture() override
    {
        editor.reset();
        // A test may leave the folder read-only; write access comes back first, so the file can
        // still be deleted.
        PresetStore::getUserPresetsFile().getParentDirectory().setReadOnly (false);
        PresetStore::getUserPresetsFile().deleteFile();
    }

    juce::ComboBox& box() { return editor->getPresetBox(); }
    juce::String strip() { return editor->getMessageStrip().getText(); }
    InlineDialog* dialog() { return editor->getOpenDialog(); }
    int numPresets() { return (int) processor->presetStore.getPresets().size(); }

    // result is a button result, as the tests use them: 0 closes the dialog, 1 is Save As (or
    // Delete in the confirmation), 2 is Overwrite and 3 is Delete; a failed ASSERT returns from
    // this helper only, not from the test.
    void press (int result)
    {
        ASSERT_NE (dialog(), nullptr);
        ASSERT_NE (dialog()->getButton (result), nullptr) << "no button " << result;
        dialog()->getButton (result)->triggerClick();
        pumpMessages (5);
    }

    juce::StringArray buttonTexts()
    {
        juce::StringArray texts;
        // Collects the button texts in child order, which the tests compare against the expected
        // order.
        for (auto* child : dialog()->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                texts.add (b->getButtonText());
        return texts;
    }

    /** Save As through the dialog. */
    void saveAs (const juce::String& name)
    {
        editor->getSavePresetButton().triggerClick();
        pumpMessages (5);
        ASSERT_NE (dialog(), nullptr);
        dialog()->getTextEditor ("name")->setText (name);
        // Button 1 saves under the typed name in both the system and the user preset dialog.
        press (1);
    }

    // Parses the user presets file; its "presets" array holds only user presets, in the order they
    // were saved.
    juce::var userFile() { return juce::JSON::parse (PresetStore::getUserPresetsFile()); }

    std::unique_ptr<TindraAudioProcessor> processor;
    std::unique_ptr<TindraAudioProcessorEditor> editor;
};

TEST_F (PresetBarFixture, SaveOverwriteAndDeleteThroughTheDialogs)
{
    // A system preset: only Save As and Cancel.
    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    ASSERT_NE (dialog(), nullptr);
    // A system preset dialog offers only two buttons and leaves the name field empty.
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "Save As", "Cancel" }));
    EXPECT_EQ (dialog()->getFieldText ("name"), "");
    press (0);
    EXPECT_EQ (dialog(), nullptr);

    const int systemCount = numPresets();
    // Surrounding spaces are trimmed before the name is stored and shown.
    saveAs ("  My Groove  ");
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (box().getText(), "My Groove");
    // With a user preset selected, the save button reads "Edit".
    EXPECT_EQ (editor->getSavePresetButton().getButtonText(), "Edit");
    EXPECT_EQ (strip(), "Preset saved: \"My Groove\"");
    EXPECT_EQ (numPresets(), systemCount + 1);
    EXPECT_EQ (userFile()["presets"][0]["name"].toString(), "My Groove");

    // A user preset: four buttons and its name in the field; overwrite under a new name.
    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "Save As", "Overwrite", "Delete", "Cancel" }));
    EXPECT_EQ (dialog()->getFieldText ("name"), "My Groove");
    dialog()->getTextEditor ("name")->setText ("Renamed");
    // Overwrite renames the selected preset in place, so the preset count does not grow.
    press (2);
    EXPECT_EQ (strip(), "Preset updated: \"Renamed\"");
    EXPECT_EQ (box().getText(), "Renamed");
    EXPECT_EQ (numPresets(), systemCount + 1);

    // Delete asks first; deleting the last user preset applies "Default".
    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    press (3);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "Delete", "Cancel" }));
    // The confirming Delete button draws its text in pure red.
    EXPECT_EQ (dialog()->getButton (1)->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff0000));
    press (1);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (numPresets(), systemCount);
    // With no user preset left, "Default" is applied and selected.
    EXPECT_EQ (box().getText(), "Default");
    EXPECT_EQ (strip(), "Preset deleted: \"Renamed\"");
    EXPECT_EQ (userFile()["presets"].size(), 0);
}

TEST_F (PresetBarFixture, ReturnSavesEscapeCancelsBlankNamesStay)
{
    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    dialog()->getTextEditor ("name")->setText ("   ");
    const auto before = strip();
    // A name of only spaces keeps the dialog open and leaves the message strip unchanged.
    press (1);
    ASSERT_NE (dialog(), nullptr);              // blank: stays open, says nothing
    EXPECT_EQ (strip(), before);

    // keyPressed returns true for Escape, and the dialog closes without saving.
    EXPECT_TRUE (dialog()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (dialog(), nullptr);

    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    auto* field = dialog()->getTextEditor ("name");
    field->setText ("By Return");
    // Return in the name field saves, the same as Save As.
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (5);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (box().getText(), "By Return");

    // Return in the confirmation deletes.
    editor->getSavePresetButton().triggerClick();
    pumpMessages (5);
    press (3);
    EXPECT_TRUE (dialog()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (strip(), "Preset deleted: \"By Return\"");
}

TEST_F (PresetBarFixture, StepsWrapAroundAndApply)
{
    const int n = numPresets();
    const auto& list = processor->presetStore.getPresets();

    // Selects the last id without notification; Next then wraps to id 1 and applies it.
    box().setSelectedId (n, juce::dontSendNotification);
    editor->getNextPresetButton().triggerClick();
    pumpMessages (5);
    EXPECT_EQ (box().getSelectedId(), 1);
    EXPECT_EQ (strip(), "Preset: \"" + list[0].name + "\"");

    editor->getPrevPresetButton().triggerClick();
    pumpMessages (5);
    EXPECT_EQ (box().getSelectedId(), n);

    // Id 0 means nothing is selected; Prev then goes to the last preset.
    box().setSelectedId (0, juce::dontSendNotification);
    editor->getPrevPresetButton().triggerClick();
    pumpMessages (5);
    EXPECT_EQ (box().getSelectedId(), n);
    EXPECT_EQ (strip(), "Preset: \"" + list[(size_t) n - 1].name + "\"");

    // The preset really was applied: the state is what applying it directly gives.
    TindraAudioProcessor reference;
    ASSERT_TRUE (reference.presetStore.applyPresetByIndex (n - 1));
    // Compares the captured state as JSON with that of a processor that applied preset n - 1
    // directly.
    EXPECT_EQ (juce::JSON::toString (processor->captureState()), juce::JSON::toString (reference.captureState()));
}

TEST_F (PresetBarFixture, SaveAsWithAnExistingNameSelectsTheNewEntry)
{
    saveAs ("Twin");
    const auto firstId = processor->presetStore.getPresets().back().id;
    saveAs ("Twin");
    const auto& list = processor->presetStore.getPresets();
    ASSERT_EQ (list.back().name, "Twin");
    // A duplicate name is allowed, gets a fresh id and becomes the selected last entry.
    EXPECT_NE (list.back().id, firstId);
    EXPECT_EQ (box().getSelectedId(), (int) list.size());
}

TEST_F (PresetBarFixture, StrangeNamesAreKeptExactly)
{
    const juce::String names[] = {
        "x",
        juce::String::repeatedString ("n", 10000),
        juce::String::fromUTF8 ("Groove \xf0\x9f\xa5\x81 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),   // emoji, Hebrew
        juce::String ("tab\there") + juce::String::charToString (1) + "bell",
    };
    for (const auto& name : names)
    {
        saveAs (name);
        EXPECT_EQ (dialog(), nullptr);
        // Each name is stored as the trimmed input, with the tab and the control character kept.
        EXPECT_EQ (processor->presetStore.getPresets().back().name, name.trim());
    }
    // All of them survive a restart.
    TindraAudioProcessor reopened;
    EXPECT_EQ ((int) reopened.presetStore.getPresets().size(), numPresets());
    EXPECT_EQ (reopened.presetStore.getPresets().back().name, names[3].trim());
}

TEST_F (PresetBarFixture, AFailedWriteIsReportedAndTheFileIsKept)
{
    saveAs ("On Disk");
    const auto before = PresetStore::getUserPresetsFile().loadFileAsString();
    const int count = numPresets();

    // A read-only folder stops a normal user; root ignores permissions, so there the
    // file is kept open for writing by nobody but made unreachable: its folder's path
    // is taken by a plain file.
    const auto folder = PresetStore::getUserPresetsFile().getParentDirectory();
    // geteuid() == 0 picks the root path, where permissions don't stop writes.
    const auto asRoot = geteuid() == 0;
    const auto aside = folder.getSiblingFile ("Tindra-aside");
    if (asRoot)
    {
        // The folder is moved aside and a plain file takes its path, so no write can reach the
        // presets file.
        ASSERT_TRUE (folder.moveFileTo (aside));
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
    }
    else
    {
        folder.setReadOnly (true);
    }

    saveAs ("Session Only");
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_TRUE (strip().startsWith ("Could not save presets: ")) << strip();
    EXPECT_EQ (editor->getMessageStrip().getTextColour(), juce::Colour (0xffff4040));
    // The failed write still adds the preset to the session list.
    EXPECT_EQ (numPresets(), count + 1);                  // the session still has it

    if (asRoot)
    {
        // Removes the blocking file and moves the real folder back before the contents are
        // compared.
        EXPECT_EQ (folder.loadFileAsString(), "in the way");
        folder.deleteFile();
        aside.moveFileTo (folder);
    }
    folder.setReadOnly (false);
    // The file on disk still holds what it held before the failed save.
    EXPECT_EQ (PresetStore::getUserPresetsFile().loadFileAsString(), before);
}

TEST_F (PresetBarFixture, TwoInstancesSavingInTurnKeepBothPresets)
{
    // Built before A saves, so its list in memory does not hold A's preset.
    TindraAudioProcessor other;   // read the (empty) user file at the same time
    saveAs ("From A");
    // saveNewPreset returns a non-empty string here.
    EXPECT_NE (other.presetStore.saveNewPreset ("From B"), "");

    const auto saved = userFile()["presets"];
    // B's save keeps A's entry, so saving adds to what the file holds rather than writing B's old
    // list back.
    ASSERT_EQ (saved.size(), 2);
    EXPECT_EQ (saved[0]["name"].toString(), "From A");
    EXPECT_EQ (saved[1]["name"].toString(), "From B");

    // A's next change keeps B's preset too, and A's list shows it.
    saveAs ("From A again");
    EXPECT_EQ (userFile()["presets"].size(), 3);
    // Position numSystemPresets + 1 is the second user preset, so A's own list now shows B's
    // preset.
    EXPECT_EQ (processor->presetStore.getPresets()[(size_t) processor->presetStore.numSystemPresets + 1].name, "From B");

    // A delete in B leaves A's presets, including the one B never saw.
    juce::String idOfB;
    for (const auto& entry : other.presetStore.getPresets())
        if (entry.name == "From B")
            idOfB = entry.id;
    // B never saw "From A again", yet deleting its own preset leaves that one in the file.
    EXPECT_TRUE (other.presetStore.deletePreset (idOfB));
    const auto left = userFile()["presets"];
    ASSERT_EQ (left.size(), 2);
    EXPECT_EQ (left[0]["name"].toString(), "From A");
    EXPECT_EQ (left[1]["name"].toString(), "From A again");
}

} // namespace
} // namespace tindra
