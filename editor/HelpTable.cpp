/*
 * Serves one-line help texts from a JSON object embedded as a binary resource, keyed by help key.
 * The whole object is parsed into a map on the first lookup. A missing resource, JSON that is not
 * an object, or an unknown key yields an empty string, and messageWithHelp then returns the
 * message alone.
 */
#include "editor/HelpTable.h"

#include <BinaryData.h>

#include <map>

namespace tindra
{

namespace
{
    std::map<juce::String, juce::String> loadHelpTable()
    {
        std::map<juce::String, juce::String> table;
        int size = 0;
        const char* data = BinaryData::getNamedResource ("help_json", size);
        if (data == nullptr || size <= 0)
            return table;

        const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        if (auto* object = parsed.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (property.name.toString() != "_comment")
                    table.emplace (property.name.toString(), property.value.toString());
        return table;
    }
} // namespace

juce::String lookupHelp (const juce::String& helpKey)
{
    static const auto table = loadHelpTable(); // built once, thread-safe
    if (helpKey.isEmpty())
        return {};
    const auto it = table.find (helpKey);
    return it != table.end() ? it->second : juce::String();
}

juce::String messageWithHelp (const juce::String& message, const juce::String& helpKey)
{
    const auto help = lookupHelp (helpKey);
    // For example, "BPM: 120" with help "Tempo" gives "BPM: 120 - Tempo".
    return help.isEmpty() ? message : message + " - " + help;
}

} // namespace tindra
