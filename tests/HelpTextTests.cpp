#include "editor/HelpTable.h"
#include "engine/ParameterLayout.h"
#include "engine/TindraAudioProcessor.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace tindra
{
namespace
{

juce::var readHelpFile()
{
    return juce::JSON::parse (juce::File (TINDRA_SOURCE_DIR).getChildFile ("resources/help.json"));
}

TEST (HelpTexts, TheFileHoldsEveryKeyInPlainAscii)
{
    const auto help = readHelpFile();
    auto* object = help.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().size(), 153);   // 120 keys, the 32 of the shaping knobs and the comment
    EXPECT_TRUE (help["_comment"].toString().startsWith ("Per-control help text for the bottom messaging strip."));
    EXPECT_EQ (lookupHelp ("_comment"), "");

    // The strip joins a message and its help with a plain hyphen; without help, the message stands alone.
    EXPECT_EQ (messageWithHelp ("Mutate", "action.mutate"), "Mutate - " + lookupHelp ("action.mutate"));
    EXPECT_EQ (messageWithHelp ("Opening manual...", "action.manual"), "Opening manual...");
    EXPECT_EQ (messageWithHelp ("Saved", {}), "Saved");

    for (const auto& property : object->getProperties())
    {
        const auto text = property.value.toString();
        EXPECT_TRUE (text.isNotEmpty()) << property.name.toString();
        for (auto c : text)
            EXPECT_LT ((int) c, 128) << property.name.toString() << " is not plain ASCII";
        if (property.name.toString() != "_comment")
        {
            EXPECT_EQ (lookupHelp (property.name.toString()), text);   // the embedded copy is this file
        }
    }

    // Every host parameter but the host-only scene switch has a help text.
    TindraAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID != ParamIds::scene)
        {
            EXPECT_TRUE (lookupHelp (withId->paramID).isNotEmpty()) << withId->paramID;
        }
    }

    EXPECT_EQ (lookupHelp ("drumsnareeqmid"), "Mid bell at 1 kHz for this lane.");
    EXPECT_EQ (lookupHelp (""), "");
    EXPECT_EQ (lookupHelp ("Action.play"), "");   // keys are case-sensitive
}

TEST (HelpTexts, EveryKeyTheEditorPostsExists)
{
    // Every "action.*" literal in the editor and its pages must name a help text.
    const std::regex actionKey (R"("(action\.[a-z]+)\")");
    std::set<std::string> keys;
    for (const auto* folder : { "editor", "tabs" })
        for (const auto& file : juce::File (TINDRA_SOURCE_DIR).getChildFile (folder).findChildFiles (juce::File::findFiles, false, "*.cpp;*.h"))
        {
            const auto source = file.loadFileAsString().toStdString();
            for (std::sregex_iterator it (source.begin(), source.end(), actionKey), end; it != end; ++it)
                keys.insert ((*it)[1].str());
        }

    EXPECT_GE (keys.size(), 2u);   // at least the header's own keys

    // The two links post their messages alone, by design.
    const std::set<std::string> withoutHelp { "action.manual", "action.quillfern" };
    for (const auto& key : keys)
        EXPECT_EQ (lookupHelp (key).isNotEmpty(), withoutHelp.count (key) == 0) << key;
}

} // namespace
} // namespace tindra
