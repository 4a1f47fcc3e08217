// The on-screen keyboard the scripts open: one KeyboardDelegate per process
// owns a hidden multi-line input, a single-line input and the two toolbars
// (the visible field, Done, Cancel) shown above the keyboard. The engine
// drives it through the flat functions at the end and polls its state every
// frame.
//
// This platform has no system keyboard: SystemKeyboard below stands in for
// it. An input that becomes first responder brings it up (did-show and
// frame-change notifications with a rectangle at the bottom of the main
// view); resigning hides it (will-hide). Typed text (SDL text input, or
// TypeText headless) goes into the input in use; Return is Done, Escape is
// Cancel. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct Notification;

struct KeyboardRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const KeyboardRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// A text input or a toolbar as far as the keyboard needs one.
struct KeyboardView
{
    KeyboardRect frame;
    bool hidden = false;
    // Added to the main view.
    bool inMainView = false;
    bool firstResponder = false;
    // Inputs only.
    std::string text;
    std::string placeholder;
    std::int64_t keyboardType = 0;
    std::int64_t autocorrectionType = 0;
    std::int64_t keyboardAppearance = 0;
    bool secure = false;
    // 0 default, 9 Done.
    int returnKeyType = 0;
};

// In the order setKeyboardParams: takes them; values already mapped.
struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    std::int64_t keyboardType = 0;
    std::int64_t autocorrectionType = 0;
    std::int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

// The engine's keyboard values in the system's numbering.
KeyboardParams MapKeyboardParams(int keyboardType, int autocorrection, bool multiline, bool secure, bool alert,
                                 const char* text, const char* placeholder);

// The notification names and the user-info key of the end frame (an array
// of x, y, width, height).
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidChangeFrameNotification;
extern const char* const kKeyboardFrameEndUserInfoKey;

class KeyboardDelegate
{
public:
    // Creates the instance; a second call is a programming error.
    static void Initialize();
    // The instance, created on first call.
    static KeyboardDelegate& Instance();
    // Null before the first Initialize or Instance.
    static KeyboardDelegate* Existing();
    // Around an interface rotation: an open keyboard hides and shows again.
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance and the shell-wide input-hidden request (tests).
    static void DestroyForTesting();

    KeyboardDelegate();
    ~KeyboardDelegate();
    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

    void setKeyboardParams(const KeyboardParams& params);
    void show();
    void hide();
    void showUI();
    void hideUI();
    void systemHideKeyboard();
    void updateInputHidden();
    void shouldHideInput(bool hide);
    void positionInput(const KeyboardRect& keyboard, double x, double y);
    KeyboardRect queryArea() const;
    std::string getText() const;
    void setText(const char* text);
    void setTextWorkaround(KeyboardView& input, const std::string& text);

    bool active() const { return _active; }
    bool done() const { return _done; }
    bool canceled() const { return _canceled; }

    // Delegate and bar-button actions.
    bool textFieldShouldReturn();
    void textInputDone();
    void textInputCancel();
    // Observers of the keyboard notifications.
    void keyboardDidShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);
    void keyboardDidChangeFrame(const Notification& notification);

    // The system keyboard's keys: text into the input in use (invalid UTF-8
    // is dropped), Return, Escape. Ignored while no input is first responder.
    void typeText(const char* utf8);
    void pressReturn();
    void pressEscape();
    // Return (13) and Escape (27) in the engine's key codes while an input
    // is first responder; answers whether the keyboard took the key.
    bool handleKey(int keyCode, bool down);
    // An input is first responder: the platform should deliver text.
    bool wantsTextInput() const;

    const KeyboardView& textView() const { return m_TextView; }
    const KeyboardView& textField() const { return m_TextField; }
    const KeyboardView& viewToolbar() const { return m_ViewToolbar; }
    const KeyboardView& fieldToolbar() const { return m_FieldToolbar; }
    const KeyboardView* inputView() const { return m_InputView; }
    const KeyboardView* editView() const { return m_EditView; }
    const std::string& initialText() const { return m_InitialText; }
    bool multiline() const { return _multiline; }
    bool inputHidden() const { return _inputHidden; }
    bool rotating() const { return _rotating; }

private:
    void becomeFirstResponder(KeyboardView& input);
    void resignFirstResponder(KeyboardView& input);
    bool readEndFrame(const Notification& notification, KeyboardRect& frame) const;

    KeyboardView m_TextView;
    KeyboardView m_TextField;
    KeyboardView m_ViewToolbar;
    KeyboardView m_FieldToolbar;
    KeyboardView* m_InputView = nullptr;
    KeyboardView* m_EditView = nullptr;
    KeyboardRect _area;
    std::string m_InitialText;
    std::int64_t m_KeyboardType = 0;
    bool _multiline = false;
    bool _inputHidden = false;
    bool _active = false;
    bool _done = false;
    bool _canceled = false;
    bool _rotating = false;
};

// The keyboard's rectangle in the main view's points when shown over a view
// of the given size: the full width, at the bottom, 216 points high in a
// portrait view and 162 in a landscape one.
KeyboardRect SystemKeyboardFrame(double viewWidth, double viewHeight);

// The engine's flat functions.
void OpenKeyboard(int keyboardType, int autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder);
void ShowKeyboard();
void HideKeyboard();
void SetKeyboardText(const char* text);
std::string GetKeyboardText();
bool IsKeyboardActive();
bool IsKeyboardDone();
bool IsKeyboardCanceled();
void SetKeyboardInputHidden(bool hidden);
// A scene load was integrated: an open keyboard closes (done).
void HideKeyboardOnSceneLoad();
// The area the keyboard covers in the main view (all zero when none).
KeyboardRect GetKeyboardArea();
// The keyboard's visible toolbar under a point of the main view, or null:
// touches there belong to the bar, which the engine ignores.
const void* KeyboardBarAt(double x, double y);
