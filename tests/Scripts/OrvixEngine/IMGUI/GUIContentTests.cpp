// OrvixEngine.GUIContent: constructors, the shared temporaries, and the
// fields as the GUI bindings read them.
#include "IMGUIScriptTestSupport.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "artifacts/generated/common/runtime/ManagedGUIContent.h"

#include <string>

namespace
{
using Content = OrvixEngine::GUIContent;

// Copies by explicit length, so the result does not depend on a terminator or stop at a zero unit.
std::u16string Units(const UTF16String& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetText()),
                          static_cast<std::size_t>(text.GetLength()));
}

class ScriptGUIContent : public ManagedGUITest
{
};

TEST_F(ScriptGUIContent, ConstructorsAndTheClassInitialiser)
{
    // The default constructor gives empty strings for text and tooltip, while the image is null.
    auto* empty = ScriptNew<Content>();
    EXPECT_EQ("", Text(empty->get_text()));
    EXPECT_EQ("", Text(empty->get_tooltip()));
    EXPECT_EQ(nullptr, empty->m_Image);

    EXPECT_EQ("Play", Text(ScriptNew<Content>(ScriptStringNew("Play"))->get_text()));
    // The cast selects the string constructor; a bare nullptr would fit more than one pointer
    // overload.
    EXPECT_EQ(nullptr, ScriptNew<Content>(static_cast<System::String*>(nullptr))->get_text())
        << "a null text stays null";

    auto* source = ScriptNew<Content>(ScriptStringNew("Quit"));
    source->m_Tooltip = ScriptStringNew("leave");
    // Allocated without running a constructor: the texture serves as an address to compare and is
    // not used as an image.
    source->m_Image = ScriptAllocate<OrvixEngine::Texture>();
    auto* copy = ScriptNew<Content>(source);
    // These compare addresses, so the copy shares the source's strings and image instead of
    // duplicating them.
    EXPECT_EQ(source->m_Text, copy->m_Text);
    EXPECT_EQ(source->m_Image, copy->m_Image);
    EXPECT_EQ(source->m_Tooltip, copy->m_Tooltip);
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { ScriptNew<Content>(static_cast<Content*>(nullptr)); }));

    Content* none = Content::none;
    EXPECT_EQ("", Text(none->get_text()));
    Content* textTemporary = Content::s_Text;
    Content* imageTemporary = Content::s_Image;
    // The three statics must be separate objects, or filling a temporary would change the empty
    // content as well.
    EXPECT_NE(textTemporary, imageTemporary);
    EXPECT_NE(none, textTemporary);
    EXPECT_NE(none, imageTemporary);
}

TEST_F(ScriptGUIContent, TemporariesAreSharedAndClearedToNull)
{
    Content* first = Content::Temp(ScriptStringNew("one"));
    // Left behind on purpose: the next Temp has to clear it, or one control's tooltip would show
    // up on another.
    first->m_Tooltip = ScriptStringNew("stale");
    Content* second = Content::Temp(ScriptStringNew("two"));
    // Both names refer to one object, so the first result now reads "two" and is good only until
    // the next call.
    EXPECT_EQ(first, second);
    EXPECT_EQ("two", Text(second->get_text()));
    EXPECT_EQ("", Text(second->get_tooltip()));

    auto* texture = ScriptAllocate<OrvixEngine::Texture>();
    Content* image = Content::s_Image;
    // Text and tooltip are both filled beforehand to show that the image overload resets just the
    // tooltip.
    image->m_Text = ScriptStringNew("kept");
    image->m_Tooltip = ScriptStringNew("stale");
    EXPECT_EQ(image, Content::Temp(texture));
    EXPECT_EQ(texture, image->m_Image);
    EXPECT_EQ("", Text(image->get_tooltip()));
    EXPECT_EQ("kept", Text(image->get_text())) << "the image temporary keeps its text";

    // Clears the text to null and the image to null, but the tooltips to empty strings.
    Content::ClearTemporaries();
    EXPECT_EQ(nullptr, second->get_text()) << "null, not empty";
    EXPECT_EQ("", Text(second->get_tooltip()));
    EXPECT_EQ(nullptr, image->m_Image);
    EXPECT_EQ("", Text(image->get_tooltip()));
    // The image temporary is static, so its text is put back to empty for the tests that follow.
    image->m_Text = System::String::get_Empty();
}

TEST_F(ScriptGUIContent, TextArraysGiveNewContentsInOrder)
{
    auto* texts = ScriptArrayNew<System::String*>(3);
    texts->At(0) = ScriptStringNew("a");
    // A null element must become a content with null text, not be skipped or raise.
    texts->At(1) = nullptr;
    texts->At(2) = ScriptStringNew("c");
    ScriptArray<Content*>* contents = Content::Temp(texts);
    ASSERT_EQ(3, contents->Length());
    EXPECT_EQ("a", Text(contents->At(0)->get_text()));
    EXPECT_EQ(nullptr, contents->At(1)->get_text());
    EXPECT_EQ("c", Text(contents->At(2)->get_text()));
    EXPECT_NE(contents->At(0), contents->At(2));
    // The contents are new objects rather than the shared temporary, since several of them have to
    // hold different texts at once.
    EXPECT_NE(static_cast<Content*>(Content::s_Text), contents->At(0));
    EXPECT_EQ(
        "System.NullReferenceException",
        RaisedClass([] { Content::Temp(static_cast<ScriptArray<System::String*>*>(nullptr)); }));
}

TEST_F(ScriptGUIContent, TheBindingsReadTheTextAndTooltipFields)
{
    auto* content = ScriptNew<Content>(ScriptStringNew("Start"));
    content->m_Tooltip = ScriptStringNew("begin the race");
    // The binding reads the fields straight from the script object, so this fails if the script
    // class and the native view of it disagree on their layout.
    const ::GUIContent& native =
        GUIContentFromManaged(reinterpret_cast<ScriptingObjectPtr>(content));
    EXPECT_EQ(u"Start", Units(native.text));
    EXPECT_EQ(u"begin the race", Units(native.tooltip));
    // No image was set, and the native side shows that as the id for no object.
    EXPECT_EQ(kInstanceIDNone, native.image);
}
} // namespace
