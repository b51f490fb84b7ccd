#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tindra
{

/** What presets are captured from and applied to: the processor's musical state. */
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    /** The musical state as one JSON object (the body of a preset). */
    virtual juce::var captureState() const = 0;

    /** Writes a state or preset object into the parameters and the engine. */
    virtual void applyState (const juce::var& state) = 0;
};

/** One preset: a state object with an identity and a name. */
struct PresetEntry
{
    bool isSystem = false;
    juce::String id;
    juce::String name;
    juce::String description;
    juce::var presetData;
};

/** The read-only system presets embedded in the plug-in and the user presets
    kept in one JSON file in the user's application-data folder. */
class PresetStore
{
public:
    static constexpr const char* DefaultPresetId = "a1b2c3d4";

    explicit PresetStore (PresetTarget& owner);

    /** System entries followed by user entries; positions are what the editor shows. */
    const std::vector<PresetEntry>& getPresets() const noexcept { return presets; }
    int numSystemPresets = 0;

    bool applyPresetById (const juce::String& id);
    bool applyPresetByIndex (int index);
    juce::String saveNewPreset (const juce::String& name);
    bool updatePreset (const juce::String& id, const juce::String& name);
    bool deletePreset (const juce::String& id);

    /** Why the last write of the user preset file failed; empty after a good write. */
    const juce::String& getLastWriteError() const noexcept { return lastWriteError; }

    /** <user application data>/Quillfern/Tindra/UserPresets.json */
    static juce::File getUserPresetsFile();

    /** Reads a preset document: an object with "presets" or a bare array. */
    static std::vector<PresetEntry> readPresetDocument (const juce::var& document, bool isSystem);

    /** Eight lower-case hex digits from the process-wide generator. */
    static juce::String makeRandomId();

private:
    void loadSystemPresets();
    void loadUserPresets (const std::vector<PresetEntry>* previous = nullptr);
    void reloadUserPresetsFromDisk();
    void rebuildPresetList();
    void saveUserPresets();
    juce::String makeUniqueId() const;
    bool idInUse (const juce::String& id) const;
    void apply (const PresetEntry& entry);

    PresetTarget& processor;
    std::shared_ptr<const std::vector<PresetEntry>> sharedSystemPresets; // parsed once per process; systemPresets share its objects
    std::vector<PresetEntry> systemPresets, userPresets, presets;

    // A user file that exists but could not be read is copied aside before
    // the first write replaces it.
    bool userFileNeedsBackup = false;
    juce::String lastWriteError;

    // Changes of this session that have not reached the file yet (its last write
    // failed): they are carried over whenever the file is read again.
    juce::StringArray unsavedIds, unsavedDeletes;
};

} // namespace tindra
