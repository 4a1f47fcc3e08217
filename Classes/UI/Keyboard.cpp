/*
 * Models an on-screen keyboard as plain state: which input has focus, where its toolbar sits and
 * which flags the engine polls. OpenKeyboard fills in the input and picks the toolbar, and
 * ShowKeyboard then makes the input first responder. That posts keyboard notifications which come
 * back to the same object as observer, and those handlers place the toolbar, record the covered
 * area and set the active flag. Hiding takes the same route through the will-hide notification.
 * Opening must come before showing, because showUI does nothing until an input and a toolbar are
 * chosen.
 */
#include "Classes/UI/Keyboard.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/OrvixView.h"
#include "Classes/UI/OrvixViewController.h"
#include "Classes/UI/ShellAssert.h"
#include "Classes/UI/ShellFeatures.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Base/Strings/UTFConversion.h"

#include <algorithm>
#include <cstring>

const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const char* const kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

namespace
{
const char* const kKeyboardSource = "Classes/UI/Keyboard";

// Created at launch and kept to the end of the process: its destructor
// must not run after the notification center's and the touch table's.
KeyboardDelegate* s_Keyboard = nullptr;
// SetKeyboardInputHidden's request, applied by updateInputHidden.
bool s_RequestedInputHidden = false;
// Set by each SetKeyboardInputHidden call and cleared when updateInputHidden applies it, so a
// later layout pass does not work the request out again.
bool s_InputHiddenPending = false;

// Text as the system's strings take it: malformed UTF-8 gives no string, a
// sequence cut off at the end is dropped.
std::string KeyboardTextFromUTF8(const char* text)
{
    if (text == nullptr)
        return std::string();
    const char* const begin = text;
    const char* const end = text + std::strlen(text);
    const char* cursor = begin;
    while (cursor < end)
    {
        // Remembers where the sequence begins, so that a cut-off one can be left out whole: "ab"
        // followed by the lone first byte of a two-byte character gives "ab".
        const char* const start = cursor;
        std::uint32_t codePoint = 0;
        const UTF8SequenceStatus status = DecodeUTF8Sequence(cursor, end, codePoint);
        if (status == UTF8SequenceStatus::kIllegal)
            return std::string();
        if (status == UTF8SequenceStatus::kCutOff)
            return std::string(begin, start);
    }
    return std::string(begin, end);
}

ViewSize MainViewBounds()
{
    OrvixView* view = GetMainGLView();
    return view != nullptr ? view->bounds() : ViewSize{};
}

double StatusBarHeight()
{
    return StatusBarHiddenSetting() ? 0.0 : 20.0;
}

// Smallest rectangle around both. One without width or height is skipped, since an all-zero
// rectangle would otherwise stretch the result to the origin.
KeyboardRect UnionRect(const KeyboardRect& a, const KeyboardRect& b)
{
    if (a.width <= 0.0 || a.height <= 0.0)
        return b;
    if (b.width <= 0.0 || b.height <= 0.0)
        return a;
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return KeyboardRect{left, top, right - left, bottom - top};
}

void PostKeyboardNotification(const char* name, const KeyboardRect& frame)
{
    // The order x, y, width, height is what readEndFrame expects. The integer casts drop
    // fractions, so a width of 320.5 is sent as 320.
    PlistValue info = PlistValue::Dictionary();
    PlistValue end = PlistValue::Array();
    end.Append(PlistValue::Integer(static_cast<std::int64_t>(frame.x)));
    end.Append(PlistValue::Integer(static_cast<std::int64_t>(frame.y)));
    end.Append(PlistValue::Integer(static_cast<std::int64_t>(frame.width)));
    end.Append(PlistValue::Integer(static_cast<std::int64_t>(frame.height)));
    info.Set(kKeyboardFrameEndUserInfoKey, std::move(end));
    PostNotification(name, nullptr, &info);
}

void OnKeyboardDidShow(void* observer, const Notification& notification)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardDidShow(notification);
}
void OnKeyboardWillHide(void* observer, const Notification& notification)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardWillHide(notification);
}
void OnKeyboardDidChangeFrame(void* observer, const Notification& notification)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardDidChangeFrame(notification);
}
} // namespace

// The text pointers are only borrowed, so they must stay valid until setKeyboardParams has copied
// them. Autocorrection turns around on the way: nonzero becomes 0, and zero becomes 1.
KeyboardParams MapKeyboardParams(int keyboardType, int autocorrection, bool multiline, bool secure, bool alert,
                                 const char* text, const char* placeholder)
{
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder;
    params.keyboardType = keyboardType;
    params.autocorrectionType = autocorrection != 0 ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    return params;
}

KeyboardRect SystemKeyboardFrame(double viewWidth, double viewHeight)
{
    // A square view counts as portrait. A 320 by 480 view gives {0, 264, 320, 216}, a 480 by 320
    // one {0, 158, 480, 162}.
    const double height = viewHeight >= viewWidth ? 216.0 : 162.0;
    return KeyboardRect{0.0, viewHeight - height, viewWidth, height};
}

void KeyboardDelegate::Initialize()
{
    // Must run before the first Instance call, which would create the object itself and make this
    // assertion fail.
    ORVIX_SHELL_ASSERT(s_Keyboard == nullptr, kKeyboardSource,
                       "[KeyboardDelegate Initialize] called after creating keyboard");
    s_Keyboard = new KeyboardDelegate();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (s_Keyboard == nullptr)
        s_Keyboard = new KeyboardDelegate();
    return *s_Keyboard;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return s_Keyboard;
}

void KeyboardDelegate::DestroyForTesting()
{
    delete s_Keyboard;
    s_Keyboard = nullptr;
    // These two live outside the object, so deleting it would let one test's request leak into the
    // next.
    s_RequestedInputHidden = false;
    s_InputHiddenPending = false;
}

void KeyboardDelegate::StartReorientation()
{
    // Uses hideUI and not hide, so a script polling during the rotation does not see the keyboard
    // as done.
    if (s_Keyboard == nullptr || !s_Keyboard->_active)
        return;
    // Nothing animates here, so the transaction needs no bracket.
    s_Keyboard->hideUI();
    s_Keyboard->_rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    // Tests _rotating and not _active, because hiding for the rotation clears _active through the
    // will-hide handler.
    if (s_Keyboard == nullptr || !s_Keyboard->_rotating)
        return;
    s_Keyboard->showUI();
    s_Keyboard->_rotating = false;
}

KeyboardDelegate::KeyboardDelegate()
{
    // Holds during creation through Initialize or Instance, as both assign s_Keyboard only after
    // the constructor returns.
    ORVIX_SHELL_ASSERT(s_Keyboard == nullptr, kKeyboardSource, "You can have only one instance of KeyboardDelegate");
    m_TextView.frame = KeyboardRect{0, 480, 480, 30};
    m_TextView.hidden = true;
    m_TextField.frame = KeyboardRect{0, 0, 120, 30};
    m_ViewToolbar.frame = KeyboardRect{0, 160, 320, 64};
    m_FieldToolbar.frame = KeyboardRect{0, 160, 320, 64};
    // Touches on the bars never reach the engine.
    PlayerSetViewTouchProcessing(&m_ViewToolbar, 0);
    PlayerSetViewTouchProcessing(&m_FieldToolbar, 0);
    // The center is given this object's address, which is why the class cannot be copied and the
    // destructor has to remove the observer.
    AddNotificationObserver(this, kKeyboardDidShowNotification, &OnKeyboardDidShow);
    AddNotificationObserver(this, kKeyboardWillHideNotification, &OnKeyboardWillHide);
    AddNotificationObserver(this, kKeyboardDidChangeFrameNotification, &OnKeyboardDidChangeFrame);
}

KeyboardDelegate::~KeyboardDelegate()
{
    RemoveNotificationObserver(this);
    PlayerResetViewTouchProcessing(&m_ViewToolbar);
    PlayerResetViewTouchProcessing(&m_FieldToolbar);
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    // Closes the previous session while m_InputView and m_EditView still point at its views. hide
    // also sets _done, so the flags are reset further down, after this call.
    if (_active)
        hide();
    m_InitialText = KeyboardTextFromUTF8(params.text);
    _multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    // Both inputs exist all the time; the multiline flag decides which one is used, and with it
    // which toolbar.
    KeyboardView& input = _multiline ? m_TextView : m_TextField;
    if (!_multiline)
        m_TextField.placeholder = KeyboardTextFromUTF8(params.placeholder);
    input.text = m_InitialText;
    input.keyboardType = params.keyboardType;
    input.autocorrectionType = params.autocorrectionType;
    input.secure = params.secure;
    input.keyboardAppearance = params.keyboardAppearance;
    m_InputView = &input;
    m_EditView = _multiline ? &m_ViewToolbar : &m_FieldToolbar;
    // Reads m_KeyboardType, so it has to follow the assignment above. It takes the latest request
    // even when that was made before this keyboard was opened.
    shouldHideInput(s_RequestedInputHidden);
    _done = false;
    _canceled = false;
    _active = true;
}

void KeyboardDelegate::show()
{
    showUI();
}

void KeyboardDelegate::showUI()
{
    if (m_EditView == nullptr || m_InputView == nullptr)
        return;
    // The toolbar stays hidden until the did-show handler has positioned it; updateInputHidden
    // then reveals it unless the input is to be hidden. Taking focus comes last because it sets
    // off those notifications.
    m_EditView->hidden = true;
    m_EditView->inMainView = true;
    becomeFirstResponder(*m_InputView);
}

// Ends the session for the polling engine: _done is set even if no keyboard was up. Callers that
// only want the views gone use hideUI.
void KeyboardDelegate::hide()
{
    hideUI();
    _done = true;
}

void KeyboardDelegate::hideUI()
{
    if (m_InputView != nullptr)
        resignFirstResponder(*m_InputView);
    if (m_EditView != nullptr)
    {
        m_EditView->inMainView = false;
        m_EditView->hidden = true;
    }
}

// Reaction to the keyboard going away, whoever caused it. It zeroes the covered area but leaves
// _done and _canceled alone, so a hide by notification alone does not finish the session.
void KeyboardDelegate::systemHideKeyboard()
{
    _active = m_EditView != nullptr && m_EditView->firstResponder;
    if (m_EditView != nullptr)
        m_EditView->hidden = true;
    _area = KeyboardRect{};
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    const bool keepsInput = m_KeyboardType == 4 || m_KeyboardType == 5 || m_KeyboardType == 6;
    const bool hideable = (m_KeyboardType >= 0 && m_KeyboardType <= 3) || m_KeyboardType == 7;
    // Only types 0 to 3 and 7 can hide their input. A request with type 5 is refused, and so is
    // one with a type outside both lists, such as 8.
    _inputHidden = hide && hideable && !keepsInput;
}

void KeyboardDelegate::updateInputHidden()
{
    if (s_InputHiddenPending)
    {
        shouldHideInput(s_RequestedInputHidden);
        s_InputHiddenPending = false;
    }
    // With the input hidden its toolbar and the Done button there are gone too, so the return key
    // takes over as Done.
    m_TextField.returnKeyType = _inputHidden ? 9 : 0;
    if (m_EditView != nullptr)
        m_EditView->hidden = _inputHidden;
    if (m_InputView != nullptr)
        m_InputView->hidden = _inputHidden;
}

// Puts the toolbar above the keyboard's top edge y and records the covered area. For a keyboard at
// {0, 264, 320, 216} the multi-line bar starts at 264 - 48 = 216.
void KeyboardDelegate::positionInput(const KeyboardRect& keyboard, double x, double y)
{
    if (m_EditView != nullptr)
    {
        if (_multiline)
        {
            const double height = GetDeviceDPI() > 300.0f ? 75.0 : 100.0;
            m_EditView->frame = KeyboardRect{0, y - 48.0, keyboard.width, height};
        }
        else
        {
            const double statusBar = static_cast<double>(static_cast<unsigned>(StatusBarHeight()));
            // With a 20 point status bar and y = 264 the bar starts at 264 - 48 - 20 = 196. The
            // field inside gets 320 - 54 - 100 = 166 points of a 320 wide keyboard.
            m_EditView->frame = KeyboardRect{0, y - 48.0 - statusBar, keyboard.width, 48.0};
            if (m_InputView != nullptr)
                m_InputView->frame.width = keyboard.width - 54.0 - 100.0;
        }
    }
    // Stored before the visibility update and without the toolbar, which queryArea adds only while
    // it is visible.
    _area = KeyboardRect{x, y, keyboard.width, keyboard.height};
    updateInputHidden();
}

KeyboardRect KeyboardDelegate::queryArea() const
{
    if (m_EditView == nullptr || m_EditView->hidden)
        return _area;
    // A keyboard at {0, 264, 320, 216} with its bar at {0, 196, 320, 48} covers {0, 196, 320,
    // 284}.
    return UnionRect(_area, m_EditView->frame);
}

std::string KeyboardDelegate::getText() const
{
    // A canceled session answers with the text it was opened with; what was typed stays in the
    // input but is not reported. The next setKeyboardParams clears the flag.
    if (_canceled)
        return m_InitialText;
    return _multiline ? m_TextView.text : m_TextField.text;
}

void KeyboardDelegate::setText(const char* text)
{
    // Malformed text converts to an empty string and so clears the input. Before any keyboard was
    // opened, the single-line field receives the text.
    const std::string converted = KeyboardTextFromUTF8(text);
    if (ios7OrNewer && !ios8OrNewer && m_InputView != nullptr)
        setTextWorkaround(*m_InputView, converted);
    (_multiline ? m_TextView : m_TextField).text = converted;
}

void KeyboardDelegate::setTextWorkaround(KeyboardView& input, const std::string& text)
{
    // Select the whole document and type the new text over it.
    input.text.replace(0, input.text.size(), text);
}

bool KeyboardDelegate::textFieldShouldReturn()
{
    hide();
    return true;
}

void KeyboardDelegate::textInputDone()
{
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    // Set before hide, so by the time _done turns true the cancellation can already be seen. A
    // canceled session ends with both flags set.
    _canceled = true;
    hide();
}

bool KeyboardDelegate::readEndFrame(const Notification& notification, KeyboardRect& frame) const
{
    if (notification.userInfo == nullptr)
        return false;
    const PlistValue& end = notification.userInfo->Get(kKeyboardFrameEndUserInfoKey);
    // Anything but four entries is refused and frame is left as it was.
    if (end.Count() != 4)
        return false;
    // Screen and main view share their coordinates here.
    frame = KeyboardRect{static_cast<double>(end.At(0).AsInteger(0)), static_cast<double>(end.At(1).AsInteger(0)),
                         static_cast<double>(end.At(2).AsInteger(0)), static_cast<double>(end.At(3).AsInteger(0))};
    return true;
}

void KeyboardDelegate::keyboardDidShow(const Notification& notification)
{
    KeyboardRect frame;
    if (m_InputView == nullptr || !readEndFrame(notification, frame))
        return;
    positionInput(frame, frame.x, frame.y);
    _active = true;
}

void KeyboardDelegate::keyboardDidChangeFrame(const Notification& notification)
{
    // Set before the frame is read, so even a notification without a usable frame marks the
    // keyboard active. The off-screen branch below then lets systemHideKeyboard decide the flag
    // anew.
    _active = true;
    KeyboardRect frame;
    if (!readEndFrame(notification, frame))
        return;
    // A top edge at or below the view's bottom means the keyboard has left the screen: y = 480 in
    // a 480 high view hides it, y = 264 lays it out.
    if (frame.y >= MainViewBounds().height)
        systemHideKeyboard();
    else
        positionInput(frame, frame.x, frame.y);
}

void KeyboardDelegate::keyboardWillHide(const Notification&)
{
    systemHideKeyboard();
}

void KeyboardDelegate::becomeFirstResponder(KeyboardView& input)
{
    if (input.firstResponder)
        return;
    // Set before posting, so a handler that asks wantsTextInput gets the new answer, and a
    // repeated call returns above without posting again.
    input.firstResponder = true;
    const ViewSize bounds = MainViewBounds();
    const KeyboardRect frame = SystemKeyboardFrame(bounds.width, bounds.height);
    PostKeyboardNotification(kKeyboardDidShowNotification, frame);
    PostKeyboardNotification(kKeyboardDidChangeFrameNotification, frame);
}

void KeyboardDelegate::resignFirstResponder(KeyboardView& input)
{
    if (!input.firstResponder)
        return;
    input.firstResponder = false;
    const ViewSize bounds = MainViewBounds();
    KeyboardRect frame = SystemKeyboardFrame(bounds.width, bounds.height);
    // The end frame lies just below the view, at full size but out of sight.
    frame.y = bounds.height;
    PostKeyboardNotification(kKeyboardWillHideNotification, frame);
}

bool KeyboardDelegate::wantsTextInput() const
{
    return m_InputView != nullptr && m_InputView->firstResponder;
}

void KeyboardDelegate::typeText(const char* utf8)
{
    if (!wantsTextInput())
        return;
    m_InputView->text += KeyboardTextFromUTF8(utf8);
}

void KeyboardDelegate::pressReturn()
{
    if (!wantsTextInput())
        return;
    // Return is ordinary text in a multi-line input, so only the single-line field is finished by
    // it.
    if (_multiline)
        m_InputView->text += '\n';
    else
        textFieldShouldReturn();
}

bool KeyboardDelegate::handleKey(int keyCode, bool down)
{
    // Other keys are left to the engine. Press and release are both claimed while the input has
    // focus, but only the press acts.
    if (!wantsTextInput() || (keyCode != 13 && keyCode != 27))
        return false;
    if (down)
    {
        if (keyCode == 13)
            pressReturn();
        else
            pressEscape();
    }
    return true;
}

void KeyboardDelegate::pressEscape()
{
    if (wantsTextInput())
        textInputCancel();
}

const void* KeyboardBarAt(double x, double y)
{
    if (s_Keyboard == nullptr)
        return nullptr;
    const KeyboardView* bar = s_Keyboard->editView();
    if (bar == nullptr || bar->hidden || !bar->inMainView)
        return nullptr;
    // Left and top edges belong to the bar, right and bottom edges do not: a bar at {0, 196, 320,
    // 48} takes y = 196 but not y = 244.
    const KeyboardRect& f = bar->frame;
    if (x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height)
        return bar;
    return nullptr;
}

void OpenKeyboard(int keyboardType, int autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder)
{
    KeyboardDelegate::Instance().setKeyboardParams(
        MapKeyboardParams(keyboardType, autocorrection, multiline, secure, alert, text, placeholder));
}

void ShowKeyboard()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->show();
}

void HideKeyboard()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->hide();
}

void SetKeyboardText(const char* text)
{
    // Creates the delegate if needed, as does GetKeyboardText, so text set before the first open
    // is not lost. The state queries below use Existing and answer false without creating
    // anything.
    KeyboardDelegate::Instance().setText(text);
}

std::string GetKeyboardText()
{
    return KeyboardDelegate::Instance().getText();
}

bool IsKeyboardActive()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->active();
}

bool IsKeyboardDone()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->done();
}

bool IsKeyboardCanceled()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->canceled();
}

void SetKeyboardInputHidden(bool hidden)
{
    // Kept even when no delegate exists yet. An active keyboard changes at once; otherwise the
    // next setKeyboardParams or layout pass picks the request up.
    s_RequestedInputHidden = hidden;
    s_InputHiddenPending = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

void HideKeyboardOnSceneLoad()
{
    HideKeyboard();
}

KeyboardRect GetKeyboardArea()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr ? keyboard->queryArea() : KeyboardRect{};
}
