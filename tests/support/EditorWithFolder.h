#pragma once

#include "editor/TindraAudioProcessorEditor.h"
#include "tests/support/ProcessorRig.h"

#include <memory>

namespace tindra
{

/** The real editor on a prepared processor, open on one page, and a scratch folder for the
    files a test writes; the editor closes before the folder is deleted. */
struct EditorWithFolder
{
    EditorWithFolder (int page, const juce::String& folderName)
    {
        editor = std::make_unique<TindraAudioProcessorEditor> (*rig.processor);
        editor->getTabs().setCurrentTabIndex (page);
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (folderName, {});
        dir.createDirectory();
    }

    ~EditorWithFolder()
    {
        editor.reset();
        dir.deleteRecursively();
    }

    DrumEngine& engine() { return rig.engine(); }
    juce::File file (const juce::String& name) { return dir.getChildFile (name); }
    juce::String strip() { return editor->getMessageStrip().getText(); }

    ProcessorRig rig;
    std::unique_ptr<TindraAudioProcessorEditor> editor;
    juce::File dir;
};

} // namespace tindra
