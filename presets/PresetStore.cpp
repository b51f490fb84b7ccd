#include "presets/PresetStore.h"
#include "presets/JsonGuard.h"

#include <BinaryData.h>

#include <mutex>

namespace tindra
{

namespace
{
    /** The system presets as parsed from the embedded document: the same in every instance,
        so parsed once per process and freed with the last store. Nothing writes to the
        parsed objects (a store copies entries, which shares them). */
    std::shared_ptr<const std::vector<PresetEntry>> parsedSystemPresets()
    {
        static std::mutex mutex;
        static std::weak_ptr<const std::vector<PresetEntry>> current;

        const std::lock_guard<std::mutex> lock (mutex);
        auto parsed = current.lock();
        if (parsed == nullptr)
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource ("SystemPresets_json", size);
            parsed = std::make_shared<const std::vector<PresetEntry>> (
                data == nullptr || size <= 0 ? std::vector<PresetEntry>()
                                             : PresetStore::readPresetDocument (parseUntrustedJson (data, (size_t) size), true));
            current = parsed;
        }
        return parsed;
    }
} // namespace

PresetStore::PresetStore (PresetTarget& owner)
    : processor (owner)
{
    loadSystemPresets();
    loadUserPresets();
    rebuildPresetList();
}

//==============================================================================
juce::File PresetStore::getUserPresetsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quillfern")
        .getChildFile ("Tindra")
        .getChildFile ("UserPresets.json");
}

juce::String PresetStore::makeRandomId()
{
    return juce::String::formatted ("%08x", (unsigned int) juce::Random::getSystemRandom().nextInt());
}

juce::String PresetStore::makeUniqueId() const
{
    // Two presets sharing an id would be deleted together, so a clash is drawn again.
    auto id = makeRandomId();
    while (idInUse (id))
        id = makeRandomId();
    return id;
}

bool PresetStore::idInUse (const juce::String& id) const
{
    for (const auto* list : { &systemPresets, &userPresets })
        for (const auto& entry : *list)
            if (entry.id == id)
                return true;
    return false;
}

std::vector<PresetEntry> PresetStore::readPresetDocument (const juce::var& document, bool isSystem)
{
    std::vector<PresetEntry> result;

    // The framework's var reports arrays as objects too, so arrays are told apart first.
    juce::var list;
    if (document.isArray())
        list = document;
    else if (document.getDynamicObject() != nullptr)
        list = document.getProperty ("presets", {});

    if (! list.isArray())
        return result;

    for (const auto& element : *list.getArray())
    {
        if (element.getDynamicObject() == nullptr)
            continue;

        auto text = [&] (const char* key) {
            const auto& v = element.getProperty (key, {});
            const bool plain = v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
            return plain ? v.toString() : juce::String();
        };

        PresetEntry entry;
        entry.isSystem = isSystem;
        entry.id = text ("id");
        entry.name = text ("name");
        entry.description = text ("description");
        entry.presetData = element;

        if (entry.name.isEmpty())
            continue;

        result.push_back (std::move (entry));
    }

    return result;
}

void PresetStore::loadSystemPresets()
{
    sharedSystemPresets = parsedSystemPresets();
    systemPresets = *sharedSystemPresets;
    for (auto& entry : systemPresets)
        if (entry.id.isEmpty())
            entry.id = makeUniqueId();
}

void PresetStore::loadUserPresets (const std::vector<PresetEntry>* previous)
{
    const auto file = getUserPresetsFile();
    if (! file.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        userFileNeedsBackup = true;
        return;
    }

    if (bytes.getSize() == 0)
        return;

    const auto document = parseUntrustedJson (bytes.getData(), bytes.getSize(), 512u * 1024u * 1024u);
    const bool wellFormed = document.isArray() || (document.getDynamicObject() != nullptr && document.getProperty ("presets", {}).isArray());
    if (! wellFormed)
    {
        userFileNeedsBackup = true;
        return;
    }

    auto read = readPresetDocument (document, false);

    // Missing ids, and ids already taken by an earlier preset, are drawn anew; on a
    // re-read, an entry keeps the id this session gave it when it is still in its place.
    for (size_t i = 0; i < read.size(); ++i)
    {
        auto& entry = read[i];
        if (entry.id.isEmpty() || idInUse (entry.id))
        {
            if (previous != nullptr && i < previous->size() && (*previous)[i].name == entry.name
                && ! idInUse ((*previous)[i].id))
                entry.id = (*previous)[i].id;
            else
                entry.id = makeUniqueId();
        }
        userPresets.push_back (std::move (entry));
    }
}

void PresetStore::reloadUserPresetsFromDisk()
{
    // Another instance may have changed the file since this one read it: every change
    // is applied to the file as it is now, so neither instance undoes the other's.
    // A file that cannot be read leaves this session's list as it is.
    const auto file = getUserPresetsFile();
    if (! file.existsAsFile() && ! file.getParentDirectory().isDirectory())
        return; // the folder itself is gone or blocked: nothing on disk to merge with

    const auto previous = std::move (userPresets);
    userPresets.clear();
    userFileNeedsBackup = false;
    loadUserPresets (&previous);
    if (userFileNeedsBackup)
    {
        userPresets = previous;
        return;
    }

    // What this session changed but could not write yet stays changed.
    userPresets.erase (std::remove_if (userPresets.begin(), userPresets.end(),
                                       [this] (const PresetEntry& e) { return unsavedDeletes.contains (e.id); }),
                       userPresets.end());
    for (const auto& mine : previous)
    {
        if (! unsavedIds.contains (mine.id))
            continue;
        auto onDisk = std::find_if (userPresets.begin(), userPresets.end(), [&] (const PresetEntry& e) { return e.id == mine.id; });
        if (onDisk != userPresets.end())
            *onDisk = mine;
        else
            userPresets.push_back (mine);
    }
}

void PresetStore::rebuildPresetList()
{
    presets.clear();
    presets.insert (presets.end(), systemPresets.begin(), systemPresets.end());
    presets.insert (presets.end(), userPresets.begin(), userPresets.end());
    numSystemPresets = (int) systemPresets.size();
}

//==============================================================================
void PresetStore::apply (const PresetEntry& entry)
{
    processor.applyState (entry.presetData);
}

bool PresetStore::applyPresetById (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (const auto& entry : presets)
        if (entry.id == id)
        {
            const auto copy = entry; // applying must not depend on the list staying put
            apply (copy);
            return true;
        }

    return false;
}

bool PresetStore::applyPresetByIndex (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return false;

    const auto copy = presets[(size_t) index];
    apply (copy);
    return true;
}

juce::String PresetStore::saveNewPreset (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return {};

    reloadUserPresetsFromDisk();

    PresetEntry entry;
    entry.isSystem = false;
    entry.id = makeUniqueId();
    entry.name = trimmed;
    entry.presetData = processor.captureState();
    userPresets.push_back (entry);

    unsavedIds.addIfNotAlreadyThere (entry.id);
    saveUserPresets();
    rebuildPresetList();
    return entry.id;
}

bool PresetStore::updatePreset (const juce::String& id, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (id.isEmpty() || trimmed.isEmpty())
        return false;

    reloadUserPresetsFromDisk();
    rebuildPresetList();

    for (auto& entry : userPresets)
        if (entry.id == id)
        {
            entry.name = trimmed;
            entry.presetData = processor.captureState();
            unsavedIds.addIfNotAlreadyThere (id);
            saveUserPresets();
            rebuildPresetList();
            return true;
        }

    return false;
}

bool PresetStore::deletePreset (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    reloadUserPresetsFromDisk();

    const auto before = userPresets.size();
    userPresets.erase (std::remove_if (userPresets.begin(), userPresets.end(),
                                       [&] (const PresetEntry& e) { return e.id == id; }),
                       userPresets.end());
    if (userPresets.size() == before)
    {
        rebuildPresetList(); // already gone from the file: show what it holds
        return false;
    }

    unsavedIds.removeString (id);
    unsavedDeletes.addIfNotAlreadyThere (id);
    saveUserPresets();
    rebuildPresetList();
    return true;
}

//==============================================================================
void PresetStore::saveUserPresets()
{
    juce::Array<juce::var> list;

    for (const auto& entry : userPresets)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", entry.id);
        object->setProperty ("name", entry.name);
        object->setProperty ("description", entry.description);

        if (auto* data = entry.presetData.getDynamicObject())
            for (const auto& property : data->getProperties())
                if (property.name != juce::Identifier ("id") && property.name != juce::Identifier ("name")
                    && property.name != juce::Identifier ("description"))
                    object->setProperty (property.name, property.value);

        list.add (juce::var (object));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("presets", list);

    // Every line break as CR LF, in one pass: String::replace is quadratic, which froze
    // saving for seconds once a few user presets existed.
    const auto json = juce::JSON::toString (juce::var (root), false, 15);
    juce::MemoryOutputStream text;
    for (auto* c = json.toRawUTF8(); *c != 0; ++c)
    {
        if (*c == '\n')
            text.write ("\r\n", 2);
        else if (*c != '\r')
            text.writeByte (*c);
    }

    const auto file = getUserPresetsFile();
    lastWriteError.clear();
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
    {
        lastWriteError = "cannot create the folder " + file.getParentDirectory().getFullPathName();
        return;
    }

    if (userFileNeedsBackup && file.existsAsFile())
    {
        auto backup = file.getSiblingFile (file.getFileName() + ".bak");
        if (backup.exists())
            backup = backup.getNonexistentSibling (false);
        if (! file.copyFileTo (backup))
        {
            lastWriteError = "cannot keep a copy of the unreadable " + file.getFullPathName();
            return; // never replace an unreadable file we could not keep a copy of
        }
    }
    userFileNeedsBackup = false;

    // Written to a hidden temporary sibling, then moved over the old file.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        const auto cannotWrite = "cannot write " + file.getFullPathName();
        if (! out.openedOk())
        {
            lastWriteError = cannotWrite + " (" + out.getStatus().getErrorMessage() + ")";
            return;
        }
        out.setPosition (0);
        out.truncate();
        if (! out.write (text.getData(), text.getDataSize()))
        {
            lastWriteError = cannotWrite;
            return;
        }
        out.flush();
        if (out.getStatus().failed())
        {
            lastWriteError = cannotWrite + " (" + out.getStatus().getErrorMessage() + ")";
            return;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        lastWriteError = "cannot replace " + file.getFullPathName();
        return;
    }
    unsavedIds.clear();
    unsavedDeletes.clear();
}

} // namespace tindra
