// The install folder dialog: a plain window with a label, a one-line field
// holding the folder's path, a hint, and OK and Cancel buttons. Return
// answers OK and Escape (or the close box) Cancel.

#include "base/os/install/instfolder.h"
#include "base/os/install/instfolderint.h"

#include "base/os/core/err.h"
#include "base/os/install/instr.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

namespace {

constexpr OsWindowColor BLACK = {0, 0, 0};
constexpr OsWindowColor WHITE = {255, 255, 255};
constexpr OsWindowColor FRAME = {122, 122, 122};
constexpr OsWindowColor BUTTON_FACE = {225, 225, 225};
constexpr OsWindowColor DEFAULT_FRAME = {215, 120, 0};
// The field's text keeps this far from its frame.
constexpr int32_t EDIT_PADDING = 4;
// UTF-8 bytes of a path of OS_MAX_PATH units.
constexpr unsigned PATH_UTF8_BYTES = OS_MAX_PATH * 3;

enum Button { BUTTON_NONE, BUTTON_OK, BUTTON_CANCEL };

bool IInside(const OsWindowRect& rect, int32_t x, int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool IIsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IIsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void IFillRect(uint8_t pixels[], unsigned width, unsigned height, const OsWindowRect& rect,
               OsWindowColor color) {
    for (int32_t y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < (int32_t)height; ++y) {
        for (int32_t x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < (int32_t)width; ++x) {
            uint8_t* const pixel = pixels + ((size_t)y * width + (size_t)x) * 3;
            pixel[0] = color.blue;
            pixel[1] = color.green;
            pixel[2] = color.red;
        }
    }
}

// A frame of the given thickness inside the rectangle.
void IFrameRect(uint8_t pixels[], unsigned width, unsigned height, const OsWindowRect& rect,
                int32_t thickness, OsWindowColor color) {
    const OsWindowRect r = rect;
    IFillRect(pixels, width, height, {r.left, r.top, r.right, r.top + thickness}, color);
    IFillRect(pixels, width, height, {r.left, r.bottom - thickness, r.right, r.bottom}, color);
    IFillRect(pixels, width, height, {r.left, r.top, r.left + thickness, r.bottom}, color);
    IFillRect(pixels, width, height, {r.right - thickness, r.top, r.right, r.bottom}, color);
}

class CInstallFolderDialog : public COsWindow {
public:
    explicit CInstallFolderDialog(const char16_t proposed[]);

    // -1 when the dialog has no window, 1 for OK, 0 for Cancel.
    int Run();
    const char16_t* GetPath() const { return m_path; }

protected:
    void Input(const OsInputMsg& msg) override;
    void Paint(uint8_t pixels[], unsigned width) override;

private:
    void OnKey(uint32_t key);
    void OnChar(char16_t unit);
    void OnButton(const OsInputMsg& msg);
    void Confirm();
    void End(int result);
    void Insert(char16_t unit);
    void Erase(unsigned at, unsigned units);
    unsigned UnitsBefore(unsigned at) const;
    unsigned UnitsAt(unsigned at) const;
    // Width of the text between two positions (while painting).
    int PrefixWidth(unsigned from, unsigned to) const;
    void PaintEdit(uint8_t pixels[], unsigned width);
    void PaintButton(uint8_t pixels[], unsigned width, const OsWindowRect& rect, unsigned textIndex,
                     bool isDefault);

    char16_t m_path[OS_MAX_PATH];
    unsigned m_length;
    unsigned m_caret;
    unsigned m_scroll; // first unit shown in the field
    unsigned m_font;
    Button m_pressed;
    int m_result;
};

CInstallFolderDialog::CInstallFolderDialog(const char16_t proposed[])
    : COsWindow(InstallGetString(INSTALL_TEXT_FOLDER_TITLE), INSTALL_DIALOG_WIDTH, INSTALL_DIALOG_HEIGHT,
                true),
      m_length(0), m_caret(0), m_scroll(0), m_font(AddFont(-13, false, false)), m_pressed(BUTTON_NONE),
      m_result(-1) {
    StrCopy(m_path, proposed, OS_MAX_PATH);
    m_length = StrLen(m_path);
    // A cut may have left half of a pair at the end.
    if (m_length && IIsHighSurrogate(m_path[m_length - 1]))
        m_path[--m_length] = 0;
    m_caret = m_length;
}

int CInstallFolderDialog::Run() {
    if (!GetHandle())
        return -1;
    OsWindowCenter(GetHandle());
    // A window that the user closed answers Cancel.
    while (m_result < 0 && GetHandle() && OsWindowPumpMessages(true)) {
    }
    return m_result > 0 ? 1 : 0;
}

void CInstallFolderDialog::End(int result) {
    m_result = result;
    DestroyWindow();
}

void CInstallFolderDialog::Confirm() {
    char16_t path[OS_MAX_PATH];
    StrCopy(path, m_path, OS_MAX_PATH);
    // A refused folder has been explained; the dialog stays for another.
    if (!InstallCheckFolder(GetHandle(), OS_MAX_PATH, path))
        return;
    StrCopy(m_path, path, OS_MAX_PATH);
    End(1);
}

void CInstallFolderDialog::Input(const OsInputMsg& msg) {
    switch (msg.kind) {
    case OS_INPUT_KEY_DOWN:
        OnKey(msg.value);
        break;
    case OS_INPUT_CHAR:
        OnChar((char16_t)msg.value);
        break;
    case OS_INPUT_BUTTON_DOWN:
    case OS_INPUT_BUTTON_UP:
        OnButton(msg);
        break;
    default:
        return;
    }
    if (m_result < 0)
        Redraw();
}

void CInstallFolderDialog::OnKey(uint32_t key) {
    switch (key) {
    case OS_KEY_RETURN:
    case OS_KEY_PAD_ENTER:
        Confirm();
        break;
    case OS_KEY_ESCAPE:
        End(0);
        break;
    case OS_KEY_BACKSPACE:
        if (m_caret) {
            const unsigned units = UnitsBefore(m_caret);
            m_caret -= units;
            Erase(m_caret, units);
        }
        break;
    case OS_KEY_DELETE:
        Erase(m_caret, UnitsAt(m_caret));
        break;
    case OS_KEY_LEFT:
        m_caret -= UnitsBefore(m_caret);
        break;
    case OS_KEY_RIGHT:
        m_caret += UnitsAt(m_caret);
        break;
    case OS_KEY_HOME:
        m_caret = 0;
        break;
    case OS_KEY_END:
        m_caret = m_length;
        break;
    default:
        break;
    }
}

void CInstallFolderDialog::OnChar(char16_t unit) {
    // A pair arrives as two units; the field never holds half of one.
    if (IIsLowSurrogate(unit) && !(m_caret && IIsHighSurrogate(m_path[m_caret - 1])))
        return;
    Insert(unit);
}

void CInstallFolderDialog::OnButton(const OsInputMsg& msg) {
    if (msg.value != OS_BUTTON_LEFT)
        return;
    const Button hit = IInside(INSTALL_DIALOG_OK, msg.x, msg.y)       ? BUTTON_OK
                       : IInside(INSTALL_DIALOG_CANCEL, msg.x, msg.y) ? BUTTON_CANCEL
                                                                      : BUTTON_NONE;
    if (msg.kind == OS_INPUT_BUTTON_DOWN) {
        m_pressed = hit;
        return;
    }
    // A button acts when it is released over itself.
    const Button pressed = m_pressed;
    m_pressed = BUTTON_NONE;
    if (hit != pressed)
        return;
    if (hit == BUTTON_OK)
        Confirm();
    else if (hit == BUTTON_CANCEL)
        End(0);
}

void CInstallFolderDialog::Insert(char16_t unit) {
    // Room for the terminator, and for the low half of a pair begun.
    const unsigned room = IIsHighSurrogate(unit) ? 2 : 1;
    if (m_length + room >= OS_MAX_PATH)
        return;
    for (unsigned i = m_length + 1; i > m_caret; --i)
        m_path[i] = m_path[i - 1];
    m_path[m_caret++] = unit;
    ++m_length;
}

void CInstallFolderDialog::Erase(unsigned at, unsigned units) {
    if (!units)
        return;
    for (unsigned i = at; i + units <= m_length; ++i)
        m_path[i] = m_path[i + units];
    m_length -= units;
    if (m_scroll > m_caret)
        m_scroll = m_caret;
}

unsigned CInstallFolderDialog::UnitsBefore(unsigned at) const {
    if (!at)
        return 0;
    return at >= 2 && IIsLowSurrogate(m_path[at - 1]) && IIsHighSurrogate(m_path[at - 2]) ? 2 : 1;
}

unsigned CInstallFolderDialog::UnitsAt(unsigned at) const {
    if (at >= m_length)
        return 0;
    return at + 1 < m_length && IIsHighSurrogate(m_path[at]) && IIsLowSurrogate(m_path[at + 1]) ? 2 : 1;
}

int CInstallFolderDialog::PrefixWidth(unsigned from, unsigned to) const {
    char16_t part[OS_MAX_PATH];
    StrCopy(part, m_path + from, to - from + 1);
    char text[PATH_UTF8_BYTES];
    StrToUtf8(text, part, sizeof(text));
    return GetTextWidth(m_font, text);
}

void CInstallFolderDialog::PaintEdit(uint8_t pixels[], unsigned width) {
    const OsWindowRect& edit = INSTALL_DIALOG_EDIT;
    IFillRect(pixels, width, GetHeight(), edit, WHITE);
    IFrameRect(pixels, width, GetHeight(), edit, 1, FRAME);
    const OsWindowRect inner = {edit.left + EDIT_PADDING, edit.top + 1, edit.right - EDIT_PADDING,
                                edit.bottom - 1};

    // The field scrolls sideways to keep the caret in view.
    if (m_scroll > m_caret)
        m_scroll = m_caret;
    const int room = inner.right - inner.left - 1;
    while (m_scroll < m_caret && PrefixWidth(m_scroll, m_caret) > room)
        m_scroll += UnitsAt(m_scroll);

    char text[PATH_UTF8_BYTES];
    StrToUtf8(text, m_path + m_scroll, sizeof(text));
    DrawTextLine(m_font, BLACK, inner, OS_TEXT_VCENTER, text, nullptr);
    const int32_t caretX = inner.left + PrefixWidth(m_scroll, m_caret);
    if (caretX < inner.right)
        IFillRect(pixels, width, GetHeight(), {caretX, edit.top + 4, caretX + 1, edit.bottom - 4}, BLACK);
}

void CInstallFolderDialog::PaintButton(uint8_t pixels[], unsigned width, const OsWindowRect& rect,
                                       unsigned textIndex, bool isDefault) {
    IFillRect(pixels, width, GetHeight(), rect, BUTTON_FACE);
    IFrameRect(pixels, width, GetHeight(), rect, isDefault ? 2 : 1, isDefault ? DEFAULT_FRAME : FRAME);
    DrawTextLine(m_font, BLACK, rect, OS_TEXT_CENTER | OS_TEXT_VCENTER, InstallGetString(textIndex), nullptr);
}

void CInstallFolderDialog::Paint(uint8_t pixels[], unsigned width) {
    DrawTextLine(m_font, BLACK, INSTALL_DIALOG_LABEL, OS_TEXT_VCENTER,
                 InstallGetString(INSTALL_TEXT_FOLDER_LABEL), nullptr);
    PaintEdit(pixels, width);
    DrawTextLine(m_font, BLACK, INSTALL_DIALOG_HINT, OS_TEXT_VCENTER,
                 InstallGetString(INSTALL_TEXT_FOLDER_HINT), nullptr);
    PaintButton(pixels, width, INSTALL_DIALOG_OK, INSTALL_TEXT_OK, true);
    PaintButton(pixels, width, INSTALL_DIALOG_CANCEL, INSTALL_TEXT_CANCEL, false);
}

} // namespace

bool InstallChooseFolder(unsigned chars, char16_t path[]) {
    ASSERT(path);
    ASSERT(chars);
    CInstallFolderDialog dialog(path);
    const int result = dialog.Run();
    ASSERT(result != -1);
    if (result != 1)
        return false;
    StrCopy(path, dialog.GetPath(), chars);
    return true;
}
