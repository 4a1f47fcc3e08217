/*
 * Shows and hides popups by type through a table of rows that the popup classes fill in at
 * start-up, so this code needs no knowledge of the classes. A show looks up the row, finds the
 * scene instance, calls the row's entry and, for tracked types, stores the popup in the array
 * called current. Hide works from that array and clears the entry afterwards, so it acts only on
 * popups shown through here. Results and reward messages have their own show functions, since
 * their rows take other arguments.
 */
#include "Scripts/Game/Screens/PopupDispatcher.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <array>
#include <string>

namespace Kelvandor
{
using OrvixEngine::Object;
using System::String;

namespace
{
struct RowSlot
{
    PopupRow row;
    // Tells a filled slot from an untouched one, and lets a row be withdrawn without clearing its
    // data.
    bool registered = false;
};

std::array<RowSlot, PopupDispatcher::kTypeCount>& Rows()
{
    // Built on first use, because registrars in other source files may add rows before this file's
    // own globals are constructed.
    static std::array<RowSlot, PopupDispatcher::kTypeCount> rows;
    return rows;
}

std::int32_t Index(PopupType type)
{
    return static_cast<std::int32_t>(type);
}

const PopupRow* RowOf(PopupType type)
{
    const std::int32_t index = Index(type);
    if (index < 0 || index >= PopupDispatcher::kTypeCount || !Rows()[index].registered)
        return nullptr;
    // Points into the table, so registering the type again changes what the pointer sees; FindRow
    // hands out a copy instead.
    return &Rows()[index].row;
}

void PlaySound(std::int32_t id)
{
    // A negative id means no sound, and a scene without the audio object stays silent.
    if (id >= 0 && Object::op_Implicit(GameAudio::instance))
        GameAudio::instance->PlaySound(id);
}

// The scene instance of the row's class; a scene without it is a script error.
ScreenBase* InstanceOf(const PopupRow& row)
{
    ScreenBase* popup = row.instance();
    if (!Object::op_Implicit(popup))
    {
        const std::string message =
            "No instance of popup " + std::to_string(Index(row.type)) + " in the scene";
        ScriptRaise<System::NullReferenceException>(message.c_str());
    }
    return popup;
}

void Track(PopupType type, ScreenBase* popup)
{
    if (PopupDispatcher::IsTracked(type))
        PopupDispatcher::current.Get()->At(Index(type)) = popup;
}
} // namespace

bool RewardReceivedAutoHide::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(3.0f));
    // Goes by type and not by a stored popup, so nothing happens if the dispatcher has hidden it
    // in the meantime.
    PopupDispatcher::Hide(PopupType::RewardReceived);
    ORVIX_ITERATOR_END
}

void PopupDispatcher::StaticCtor()
{
    // Fills the array with one null entry per type; Show, Hide and CurrentPopup index it without
    // checking that it exists.
    current = ScriptArrayNew<ScreenBase*>(kTypeCount);
}

bool PopupDispatcher::RegisterRow(const PopupRow& row)
{
    const std::int32_t index = Index(row.type);
    // Index 1 lies within the table's range but belongs to no type, so it is refused along with
    // the values outside.
    if (index < 0 || index >= kTypeCount || index == 1 || row.instance == nullptr)
    {
        OrvixEngine::Debug::LogError(
            ORVIX_STR("A popup row needs a type of the table (0, 2-15) and its instance"));
        return false;
    }
    // The entry each type is shown through, and the hides of their own.
    bool complete = false;
    // Checked at registration so that a row lacking its entry is reported at once, not silently
    // ignored at the first show.
    switch (row.type)
    {
    case PopupType::RewardReceived:
        complete = row.showResult != nullptr && row.hide != nullptr;
        break;
    case PopupType::BonusReward:
        complete = row.showResult != nullptr;
        break;
    case PopupType::RewardMessage:
        complete = row.showMessage != nullptr;
        break;
    case PopupType::Notice:
        complete = row.show != nullptr && row.hide != nullptr;
        break;
    default:
        complete = row.show != nullptr;
        break;
    }
    if (!complete)
    {
        OrvixEngine::Debug::LogError(
            String::Concat(ORVIX_STR("The popup row of type "), index, " lacks its entry or hide"));
        return false;
    }
    // The row is copied, so the caller's may be a local. A second row for a type replaces the
    // first, while a rejected one leaves it in place.
    Rows()[index].row = row;
    Rows()[index].registered = true;
    return true;
}

void PopupDispatcher::UnregisterRow(PopupType type)
{
    const std::int32_t index = Index(type);
    // The popup on screen stays tracked, and Hide then falls back to the screen's own Hide.
    if (index >= 0 && index < kTypeCount)
        Rows()[index].registered = false;
}

bool PopupDispatcher::FindRow(PopupType type, PopupRow& row)
{
    const PopupRow* found = RowOf(type);
    if (found == nullptr)
        return false;
    row = *found;
    return true;
}

bool PopupDispatcher::IsTracked(PopupType type)
{
    // For a type not listed here Hide does nothing and Show keeps no entry, so such a popup has to
    // be closed directly.
    switch (type)
    {
    case PopupType::CoinPurchase:
    case PopupType::RankUp:
    case PopupType::TrackRecord:
    case PopupType::Notice:
    case PopupType::RewardReceived:
    case PopupType::LevelUnlock:
    case PopupType::RewardMessage:
    case PopupType::Gift:
    case PopupType::Countdown:
    case PopupType::BonusReward:
        return true;
    default:
        return false;
    }
}

ScreenBase* PopupDispatcher::Show(PopupType type, String* value2, System::Object* value3,
                                  std::int32_t value4, String* value5, bool value6)
{
    const PopupRow* row = RowOf(type);
    if (row == nullptr || row->show == nullptr)
        return nullptr;
    // The sound precedes the instance check, so with no popup in the scene it is still started
    // before the error is raised.
    PlaySound(row->openingSound);
    if (type == PopupType::CurrencyReward && Object::op_Implicit(GameAudio::instance))
        GameAudio::instance->PlayTimedLoop(0.7f);
    ScreenBase* popup = InstanceOf(*row);
    row->show(popup, value2, value3, value4, value5, value6);
    Track(type, popup);
    return popup;
}

void PopupDispatcher::Hide(PopupType type)
{
    if (!IsTracked(type))
        return;
    ScreenBase* popup = current.Get()->At(Index(type));
    if (!Object::op_Implicit(popup))
        return;
    // Types without a hide of their own use the screen's at speed 2. The flag reaches
    // hiddenCallback as true, except for BonusReward, which reports false.
    const PopupRow* row = RowOf(type);
    if (row != nullptr && row->hide != nullptr)
        row->hide(popup);
    else
        popup->Hide(type != PopupType::BonusReward, 2.0f);
    // Cleared last, so while the hide runs CurrentPopup still returns this popup.
    current.Get()->At(Index(type)) = nullptr;
}

ScreenBase* PopupDispatcher::ShowResultPopup(PopupType type, String* text, std::int32_t first,
                                             std::int32_t second)
{
    if (type != PopupType::BonusReward && type != PopupType::RewardReceived)
        return nullptr;
    const PopupRow* row = RowOf(type);
    if (row == nullptr || row->showResult == nullptr)
        return nullptr;
    ScreenBase* popup = InstanceOf(*row);
    row->showResult(popup, text, first, second);
    Track(type, popup);
    if (type == PopupType::RewardReceived)
    {
        // The wait runs on the popup itself, so anything that stops that component's coroutines,
        // RestoreMenu among them, also cancels the automatic hide.
        popup->StartCoroutine(
            ScriptAs<System::Collections::IEnumerator>(ScriptNew<RewardReceivedAutoHide>()));
    }
    return popup;
}

ScreenBase* PopupDispatcher::ShowMessage(RewardItem* record)
{
    const PopupRow* row = RowOf(PopupType::RewardMessage);
    if (row == nullptr || row->showMessage == nullptr)
        return nullptr;
    // Reached only when a row exists: without one a null record returns null, with one it raises.
    String* kind = ScriptNullCheck(ScriptNullCheck(record)->id);
    // The first kind must match exactly, the second may stand anywhere in the id. Either gives
    // sound 27, every other id 28.
    const bool notice = String::Equals(kind, EconomyConstants::RewardKindA()) ||
                        kind->Contains(EconomyConstants::RewardKindB());
    PlaySound(notice ? 27 : 28);
    ScreenBase* popup = InstanceOf(*row);
    row->showMessage(popup, record);
    Track(PopupType::RewardMessage, popup);
    return popup;
}

ScreenBase* PopupDispatcher::CurrentPopup(PopupType type)
{
    // Null stands for an index outside the table as well as for an empty entry. An entry says the
    // popup was shown through here, not that it is still visible, since its close button does not
    // clear it.
    const std::int32_t index = Index(type);
    if (index < 0 || index >= kTypeCount)
        return nullptr;
    return current.Get()->At(index);
}

namespace
{
ORVIX_SCRIPT_CLASS(PopupType, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(VideoReward, CoinPurchase, CurrencyReward, RankUp, SongCarousel, Settings,
                      Collection, TrackRecord, Notice, RewardReceived, LevelUnlock, RewardMessage,
                      Gift, Countdown, BonusReward);
}

ORVIX_SCRIPT_CLASS(RewardReceivedAutoHide, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    builder.Override<&RewardReceivedAutoHide::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(PopupDispatcher, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(current);
    // The cast names the six-argument form of Show as the one that scripts see.
    builder.Method<static_cast<ScreenBase* (*)(PopupType, String*, System::Object*, std::int32_t,
                                               String*, bool)>(&PopupDispatcher::Show)>("Show");
    ORVIX_METHODS(Hide, ShowResultPopup, ShowMessage, IsTracked, CurrentPopup);
}
} // namespace
} // namespace Kelvandor
