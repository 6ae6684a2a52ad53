// Forms: default sizes and control rectangles in a reference layout, bound
// to frames, from which the layout pass places the bound children.

#include "engine/frame/frsysint.h"

#include "engine/asset/asset.h"

#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"
#include "base/services/profile.h"

namespace {

// A control's key is a child code rather than the hash of a name.
constexpr uint32_t CODE_CONTROL = 0x80000000;

constexpr uint32_t ANCHOR_HORIZONTAL = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT;
constexpr uint32_t ANCHOR_VERTICAL = FRAME_FORM_ANCHOR_BOTTOM | FRAME_FORM_ANCHOR_TOP;

constexpr char16_t DEF_SIZE_KEY[] = u"DefSize";

// The form table is sorted by name hash. The controls of one form are
// contiguous in s_ctlSpecs; their indices are kept in 32 bits so that a
// large set of forms cannot wrap them onto another form's controls.
struct FormSpec {
    uint32_t nameHash;
    uint16_t defaultWidth;
    uint16_t defaultHeight;
    uint32_t firstControl;
    uint32_t controlCount;
};

struct CtlSpec {
    uint32_t key; // the hash of the control key, or the child code
    uint32_t formHash;
    uint32_t anchorFlags;
    int16_t x;
    int16_t y; // of the top edge, downward from the form's top
    uint16_t width;
    uint16_t height;
    uint16_t defaultWidth;
    uint16_t defaultHeight;
};

TArray<FormSpec> s_forms;
TArray<CtlSpec> s_ctlSpecs;

// The index at which a form of the hash is or would be.
uint32_t FormIndex(uint32_t nameHash) {
    uint32_t lo = 0;
    uint32_t hi = s_forms.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s_forms[mid].nameHash < nameHash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const FormSpec* FindForm(uint32_t nameHash) {
    const uint32_t index = FormIndex(nameHash);
    return index < s_forms.Count() && s_forms[index].nameHash == nameHash ? &s_forms[index] : nullptr;
}

FormSpec* AddForm(uint32_t nameHash, uint32_t defaultWidth, uint32_t defaultHeight) {
    const FormSpec form = {nameHash, (uint16_t)defaultWidth, (uint16_t)defaultHeight, s_ctlSpecs.Count(), 0};
    return &s_forms[s_forms.Insert(form, FormIndex(nameHash))];
}

uint32_t ParseAnchors(const char16_t letters[]) {
    uint32_t flags = 0;
    for (const char16_t* ch = letters; ch && *ch; ++ch) {
        switch (*ch) {
        case u'B':
        case u'b':
            flags |= FRAME_FORM_ANCHOR_BOTTOM;
            break;
        case u'L':
        case u'l':
            flags |= FRAME_FORM_ANCHOR_LEFT;
            break;
        case u'R':
        case u'r':
            flags |= FRAME_FORM_ANCHOR_RIGHT;
            break;
        case u'T':
        case u't':
            flags |= FRAME_FORM_ANCHOR_TOP;
            break;
        case u'S':
        case u's':
            flags |= FRAME_FORM_ANCHOR_SCREEN;
            break;
        default:
            break; // other characters carry no anchor
        }
    }
    return flags;
}

bool KeyTaken(uint32_t firstControl, uint32_t keyHash) {
    for (uint32_t index = firstControl; index < s_ctlSpecs.Count(); ++index) {
        if (s_ctlSpecs[index].key == keyHash)
            return true;
    }
    return false;
}

void LoadControl(const IFrameFormSource& source, const char16_t formName[], const FormSpec& form,
                 const char16_t key[]) {
    const uint32_t keyHash = StrHashI(key);
    if (KeyTaken(form.firstControl, keyHash)) {
        LogPrint(2,
                 u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same "
                 u"section.",
                 key, formName);
        return;
    }
    CtlSpec ctl;
    ctl.key = keyHash;
    ctl.formHash = form.nameHash;
    ctl.x = (int16_t)source.GetInt(formName, key, 0);
    ctl.y = (int16_t)source.GetInt(formName, key, 1);
    ctl.width = (uint16_t)source.GetUnsigned(formName, key, 2);
    ctl.height = (uint16_t)source.GetUnsigned(formName, key, 3);
    ctl.anchorFlags = ParseAnchors(source.GetString(formName, key, 4));
    ctl.defaultWidth = (uint16_t)source.GetUnsigned(formName, key, 5);
    ctl.defaultHeight = (uint16_t)source.GetUnsigned(formName, key, 6);

    // A control that follows an edge other than the top-left one moves by
    // the difference to the reference size, which it must be given.
    if (!(ctl.anchorFlags & FRAME_FORM_ANCHOR_SCREEN)) {
        if ((ctl.anchorFlags & ANCHOR_HORIZONTAL) != FRAME_FORM_ANCHOR_LEFT && !form.defaultWidth)
            LogPrint(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                     formName);
        if ((ctl.anchorFlags & ANCHOR_VERTICAL) != FRAME_FORM_ANCHOR_TOP && !form.defaultHeight)
            LogPrint(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                     formName);
    }
    s_ctlSpecs.Add(ctl);
}

void LoadForm(const IFrameFormSource& source, const char16_t formName[]) {
    const uint32_t nameHash = StrHashI(formName);
    if (FindForm(nameHash)) {
        LogPrint(2, u"Frame: Form '%s' hashes to same value as an existing form.", formName);
        return;
    }
    const uint32_t formIndex = FormIndex(nameHash);
    AddForm(nameHash, source.GetUnsigned(formName, DEF_SIZE_KEY, 0),
            source.GetUnsigned(formName, DEF_SIZE_KEY, 1));
    for (uint32_t index = 0; const char16_t* const key = source.Key(formName, index); ++index) {
        if (!StrCmpI(key, DEF_SIZE_KEY))
            continue;
        // The table may have moved: take the form afresh each time.
        LoadControl(source, formName, s_forms[formIndex], key);
    }
    FormSpec& form = s_forms[formIndex];
    form.controlCount = s_ctlSpecs.Count() - form.firstControl;
}

FrameRecord* FrameOrRoot(FrameId frameId) {
    return frameId ? IFrameGet(frameId) : IFrameGetRoot();
}

FrameRecord* BoundChild(FrameRecord* frame, const CtlSpec& ctl) {
    if (ctl.anchorFlags & CODE_CONTROL) {
        const FrameId childId = FrameGetChild(frame->msg.m_id, ctl.key);
        return childId ? IFrameGet(childId) : nullptr;
    }
    return IFrameFindChildByName(frame, ctl.key);
}

void Bind(FrameRecord* frame, const char16_t formName[]) {
    const uint32_t nameHash = StrHashI(formName);
    const FormSpec* const form = FindForm(nameHash);
    if (!form)
        return;
    frame->form.m_formHash = nameHash;
    for (uint32_t index = form->firstControl; index < form->firstControl + form->controlCount; ++index) {
        if (FrameRecord* const child = BoundChild(frame, s_ctlSpecs[index])) {
            child->form.m_ctlSpec = (int32_t)index;
            IFrameRectQueue(child, false);
        }
    }
}

// The bound control of a frame, or null.
const CtlSpec* BoundControl(const FrameRecord* frame) {
    if (frame->form.m_ctlSpec == -1)
        return nullptr;
    const uint32_t m_ctlSpec = (uint32_t)frame->form.m_ctlSpec;
    ASSERT(m_ctlSpec < s_ctlSpecs.Count());
    return &s_ctlSpecs[m_ctlSpec];
}

const FormSpec& FormOf(const CtlSpec& ctl) {
    const FormSpec* const dlgSpec = FindForm(ctl.formHash);
    ASSERT(dlgSpec);
    return *dlgSpec;
}

// The size the control's anchors measure against: the screen's for a
// screen control, else the parent's client size.
void ReferenceSize(const CtlSpec& ctl, int parentWidth, int parentHeight, int* width, int* height) {
    if (!(ctl.anchorFlags & FRAME_FORM_ANCHOR_SCREEN)) {
        *width = parentWidth;
        *height = parentHeight;
        return;
    }
    FrameSize screen;
    FrameGetScreenSize(&screen);
    *width = MathRoundInt(screen.width);
    *height = MathRoundInt(screen.height);
}

// One axis of ControlSize: a control anchored to both edges stretches by
// the difference to the reference size, never below one unit.
int StretchedExtent(int extent, bool stretches, int reference, int formExtent) {
    if (!extent || !stretches)
        return extent;
    const int result = extent + reference - formExtent;
    return result <= 0 ? 1 : result;
}

// One axis of ControlPosition: the near edge keeps its offset, the far
// edge its distance, and a control anchored to neither its offset from the centre.
int PlacedOffset(int offset, int extent, bool nearEdge, bool farEdge, int reference, int formExtent,
                 int own) {
    if (nearEdge)
        return offset;
    if (farEdge)
        return extent + offset + reference - formExtent - own;
    return extent / 2 + reference / 2 + offset - formExtent / 2 - own / 2;
}

[[maybe_unused]] const bool s_hooksInstalled = [] {
    IFramePartHooks hooks = {};
    hooks.controlSize = IFrameFormControlSize;
    hooks.controlPosition = IFrameFormControlPosition;
    hooks.controlDefaultSize = IFrameFormControlDefaultSize;
    hooks.formDefaultSize = IFrameFormDefaultSize;
    IFramePartSetHooks(FRAME_PART_FORM, &hooks);
    return true;
}();

// A form file read as a profile. The profile already joins sections and keys
// that differ only in case, so those never reach the loader twice.
class CProfileFormSource : public IFrameFormSource {
public:
    explicit CProfileFormSource(HProfile profile) : m_profile(profile) {
        const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
        while (const char16_t* const name = ProfileSectionEnumNext(sections))
            m_sections.Add(name);
        HandleClose((HHandle)sections);
    }

    const char16_t* Section(uint32_t index) const override {
        return index < m_sections.Count() ? m_sections[index] : nullptr;
    }

    const char16_t* Key(const char16_t section[], uint32_t index) const override {
        // The loader walks one section's keys at a time: keep that section's list.
        if (section != m_keySection) {
            m_keySection = section;
            m_keys.Clear();
            const HProfKeyEnum keys = ProfileKeyEnumOpen(m_profile, section);
            while (const char16_t* const name = ProfileKeyEnumNext(keys))
                m_keys.Add(name);
            HandleClose((HHandle)keys);
        }
        return index < m_keys.Count() ? m_keys[index] : nullptr;
    }

    int32_t GetInt(const char16_t section[], const char16_t key[], uint32_t index) const override {
        return ProfileGetInt(m_profile, section, key, 0, index);
    }

    uint32_t GetUnsigned(const char16_t section[], const char16_t key[], uint32_t index) const override {
        return ProfileGetUnsigned(m_profile, section, key, 0, index);
    }

    const char16_t* GetString(const char16_t section[], const char16_t key[], uint32_t index) const override {
        return ProfileGetString(m_profile, section, key, nullptr, index);
    }

private:
    const HProfile m_profile;
    TArray<const char16_t*> m_sections;
    mutable const char16_t* m_keySection = nullptr;
    mutable TArray<const char16_t*> m_keys;
};

// ---------------------------------------------------------------------------
// Form files come through the asset loader: one that the archive may still
// receive (a download) is waited for and loaded when it arrives.

CAssetLoader* s_formLoader = nullptr;
// The requests not yet ended; each is released once its completion ran.
TArray<AssetRequest> s_formRequests;

bool DecodeFormFile(void*, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
    TArray<char16_t>* const text = new TArray<char16_t>;
    if (!IFrameFormDecode(content, bytes, text, problem)) {
        delete text;
        return false;
    }
    *value = text;
    return true;
}

void DiscardFormText(void* value) {
    delete static_cast<TArray<char16_t>*>(value);
}

void OnFormFile(void*, const AssetDone& done) {
    TArray<char16_t>* const text = static_cast<TArray<char16_t>*>(done.value);
    if (done.status == ASSET_LOADED) {
        const HProfile profile = ProfileCreate();
        ProfileLoadText(profile, text->Data(), text->Count());
        IFrameFormLoadProfile(profile);
        HandleClose((HHandle)profile);
    }
    delete text;
}

// Forgets the requests whose completion ran.
void ReleaseEnded() {
    for (uint32_t index = s_formRequests.Count(); index--;) {
        if (AssetIsPending(s_formLoader, s_formRequests[index]))
            continue;
        AssetRelease(s_formLoader, s_formRequests[index]);
        s_formRequests.RemoveAt(index);
    }
}

const AssetKind FORM_FILE_KIND = {
    nullptr,
    DecodeFormFile,
    OnFormFile,
    DiscardFormText,
    nullptr,
    u"Frame: Failed to load form file %s",
    u"Frame: Damaged form file %s: %s",
    0,
};

} // namespace

// ---------------------------------------------------------------------------
// Loading and registering.

void FrameLoadForms(const char16_t filename[]) {
    ASSERT(filename);
    if (!s_formLoader)
        s_formLoader = AssetLoaderCreate({1, 0, 0});
    const FileId fileId = ExtractArchiveFileId(filename, nullptr);
    const AssetRequest request =
        fileId ? AssetLoadId(s_formLoader, FORM_FILE_KIND, fileId, nullptr, ASSET_PRIORITY_NORMAL)
               : AssetLoad(s_formLoader, FORM_FILE_KIND, filename, nullptr, ASSET_PRIORITY_NORMAL);
    // A file at hand is read now, as callers expect of a form file they
    // name; one the archive has yet to receive is tried at each step.
    AssetComplete(s_formLoader, request);
    s_formRequests.Add(request);
    ReleaseEnded();
}

// A file too large for a profile, a UTF-16 file cut inside a unit or a text
// with a zero inside it is no form file: it is refused whole rather than
// read in part.
bool IFrameFormDecode(const void* content, uint32_t bytes, TArray<char16_t>* text, char16_t problem[]) {
    if (bytes > PROFILE_MAX_FILE_BYTES) {
        StrPrintf(problem, ASSET_PROBLEM_CHARS, u"%u bytes is too large", bytes);
        return false;
    }
    const uint8_t* const data = static_cast<const uint8_t*>(content);
    const bool wide =
        bytes >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    if (wide && bytes % 2) {
        StrPrintf(problem, ASSET_PROBLEM_CHARS, u"UTF-16 text of an odd %u bytes", bytes);
        return false;
    }
    // A zero ends the text where the profile reads it: what follows would be
    // dropped unseen.
    const uint32_t unit = wide ? 2 : 1;
    for (uint32_t at = wide ? 2 : 0; at + unit <= bytes; at += unit) {
        if (!data[at] && (unit == 1 || !data[at + 1])) {
            StrPrintf(problem, ASSET_PROBLEM_CHARS, u"a zero character at byte %u", at);
            return false;
        }
    }
    FileDecodeText(content, bytes, text);
    return true;
}

void IFrameFormUpdate() {
    if (!s_formLoader)
        return;
    AssetLoaderUpdate(s_formLoader);
    ReleaseEnded();
}

uint32_t IFrameFormGetPendingCount() {
    return s_formLoader ? AssetGetPendingCount(s_formLoader) : 0;
}

void IFrameFormShutdown() {
    if (!s_formLoader)
        return;
    // Form files still awaited end unread.
    AssetLoaderDestroy(s_formLoader);
    s_formLoader = nullptr;
    s_formRequests.Clear();
}

void IFrameFormLoadProfile(HProfile profile) {
    const CProfileFormSource source(profile);
    IFrameFormLoad(source);
}

void IFrameFormLoad(const IFrameFormSource& source) {
    for (uint32_t index = 0; const char16_t* const formName = source.Section(index); ++index)
        LoadForm(source, formName);
}

uint32_t IFrameFormCount() {
    return s_forms.Count();
}

uint32_t IFrameFormControlCount() {
    return s_ctlSpecs.Count();
}

void FrameRegisterForm(FrameId frameId, const char16_t formName[], uint32_t defaultWidth,
                       uint32_t defaultHeight, uint32_t formControlCount,
                       const FrameFormControl formControls[]) {
    ASSERT(formName);
    ASSERT(formControlCount);
    ASSERT(formControls);
    FrameRecord* const frame = FrameOrRoot(frameId);
    const uint32_t nameHash = StrHashI(formName);
    if (!FindForm(nameHash)) {
        FormSpec* const form = AddForm(nameHash, defaultWidth, defaultHeight);
        form->controlCount = formControlCount;
        for (uint32_t index = 0; index < formControlCount; ++index) {
            const FrameFormControl& control = formControls[index];
            const CtlSpec ctl = {
                control.childCode,
                nameHash,
                control.anchorFlags | CODE_CONTROL,
                (int16_t)control.x,
                (int16_t)control.y,
                (uint16_t)control.width,
                (uint16_t)control.height,
                (uint16_t)control.defaultWidth,
                (uint16_t)control.defaultHeight,
            };
            s_ctlSpecs.Add(ctl);
        }
    }
    Bind(frame, formName);
}

void FrameSetForm(FrameId frameId, const char16_t formName[]) {
    ASSERT(formName);
    Bind(FrameOrRoot(frameId), formName);
}

// ---------------------------------------------------------------------------
// Placement of bound frames.

void IFrameFormControlSize(const FrameRecord* frame, int parentWidth, int parentHeight, int* width,
                           int* height) {
    *width = *height = 0;
    const CtlSpec* const ctl = BoundControl(frame);
    if (!ctl)
        return;
    const FormSpec& form = FormOf(*ctl);
    int refWidth;
    int refHeight;
    ReferenceSize(*ctl, parentWidth, parentHeight, &refWidth, &refHeight);
    const uint32_t flags = ctl->anchorFlags;
    *width = StretchedExtent(ctl->width, (flags & ANCHOR_HORIZONTAL) == ANCHOR_HORIZONTAL, refWidth,
                             form.defaultWidth);
    *height = StretchedExtent(ctl->height, (flags & ANCHOR_VERTICAL) == ANCHOR_VERTICAL, refHeight,
                              form.defaultHeight);
}

void IFrameFormControlPosition(const FrameRecord* frame, int parentX0, int parentTopFromScreenTop,
                               int parentWidth, int parentHeight, int width, int height, int* x,
                               int* yFromTop) {
    *x = *yFromTop = 0;
    const CtlSpec* const ctl = BoundControl(frame);
    if (!ctl)
        return;
    const FormSpec& form = FormOf(*ctl);
    int refWidth;
    int refHeight;
    ReferenceSize(*ctl, parentWidth, parentHeight, &refWidth, &refHeight);
    const uint32_t flags = ctl->anchorFlags;
    *x = PlacedOffset(ctl->x, ctl->width, flags & FRAME_FORM_ANCHOR_LEFT, flags & FRAME_FORM_ANCHOR_RIGHT,
                      refWidth, form.defaultWidth, width);
    *yFromTop = PlacedOffset(ctl->y, ctl->height, flags & FRAME_FORM_ANCHOR_TOP,
                             flags & FRAME_FORM_ANCHOR_BOTTOM, refHeight, form.defaultHeight, height);
    if (flags & FRAME_FORM_ANCHOR_SCREEN) {
        *x -= parentX0;
        *yFromTop -= parentTopFromScreenTop;
    }
}

void IFrameFormControlDefaultSize(const FrameRecord* frame, int* width, int* height) {
    *width = *height = 0;
    if (const CtlSpec* const ctl = BoundControl(frame)) {
        *width = ctl->defaultWidth;
        *height = ctl->defaultHeight;
    }
}

void IFrameFormDefaultSize(const FrameRecord* frame, int* width, int* height) {
    *width = *height = 0;
    if (frame->form.m_formHash == 0xFFFFFFFF)
        return;
    const FormSpec* const dlgSpec = FindForm(frame->form.m_formHash);
    ASSERT(dlgSpec);
    *width = dlgSpec->defaultWidth;
    *height = dlgSpec->defaultHeight;
}
