#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace tindra
{

/** Points HOME (and XDG_CONFIG_HOME) at a fresh temporary folder while it lives, so a
    processor's preset store never reads or writes the real user's files. The framework
    finds the user application-data folder, ~/.config, through HOME. */
class ScopedTempHome
{
public:
    explicit ScopedTempHome (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (prefix + "-" + juce::String (juce::Time::currentTimeMillis()), {}, false))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

} // namespace tindra
