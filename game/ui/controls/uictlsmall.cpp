// The toggle icon and the mission picture: game control classes.

#include "game/ui/controls/uictlsmall.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"

#include "game/const/constmission.h"
#include "game/download/download.h"

#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// The toggle icon.

constexpr uint32_t TOGGLE_HIGHLIGHTED = 0x1;
// This bit is independent of the highlight bit, so m_flags can hold 0x3; OnBuildContent then lets
// the checked state win and draws no hover element.
constexpr uint32_t TOGGLE_CHECKED = 0x2;

// Holds just the flags and the icon's value and draws nothing itself. Each change invalidates the
// content, and the next OnBuildContent turns the state into content requests that the classes
// above answer.
class CUiCtlToggleIcon : public CUiCtl {
public:
    // Changes the bits in flag and leaves the others alone. The redraw is requested even when the
    // bit already had that state.
    void SetFlag(uint32_t flag, bool set) {
        m_flags = set ? (m_flags | flag) : (m_flags & ~flag);
        FrameInvalidateContent(m_frameId);
    }
    void SetValue(uint32_t value) {
        m_value = value;
        FrameInvalidateContent(m_frameId);
    }

protected:
    // The create data is a pointer, not the value itself. It is read once here, so later changes
    // to the pointed-at number have no effect and must come through SetValue. Without data the
    // value stays 0.
    void OnCreate(const FrameMsgCreate& msg) override {
        if (msg.data)
            m_value = *reinterpret_cast<const uint32_t*>(msg.data);
        if (FrameTestStyles(m_frameId, UI_CTL_TOGGLE_STYLE_DISPLAY))
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    }

    // The picture is the classes' above: elements asked for by kind.
    void OnBuildContent(const FrameMsgBuildContent& msg) override {
        const bool checked = (m_flags & TOGGLE_CHECKED) != 0;
        const FrameRect& rect = msg.outer;
        // Bit n of invalidLayers stands for layer n, the number passed in each request: 0x1 goes
        // with layer 0, 0x2 with layer 1 and 0x4 with layer 2. A new element needs both to agree,
        // or it is rebuilt at the wrong time. A display icon gets no back.
        if (!FrameTestStyles(m_frameId, UI_CTL_TOGGLE_STYLE_DISPLAY) && (msg.invalidLayers & 0x1))
            FrameRequestContent(m_frameId,
                                checked ? UI_CTL_TOGGLE_ELEMENT_BACK_CHECKED : UI_CTL_TOGGLE_ELEMENT_BACK, 0,
                                rect, 0, nullptr);
        if (msg.invalidLayers & 0x2)
            FrameRequestContent(m_frameId,
                                checked ? UI_CTL_TOGGLE_ELEMENT_ICON_CHECKED : UI_CTL_TOGGLE_ELEMENT_ICON,
                                m_value, rect, 1, nullptr);
        // Either source is enough: the flag set by message or mouse event, or the pointer being
        // over the frame right now. Clearing the flag under the pointer therefore leaves the hover
        // element in place.
        const bool hover = (m_flags & TOGGLE_HIGHLIGHTED) || FrameIsMouseOver(m_frameId);
        if (!checked && hover && (msg.invalidLayers & 0x4))
            FrameRequestContent(m_frameId, UI_CTL_TOGGLE_ELEMENT_HOVER, m_value, rect, 2, nullptr);
    }

    // The pointer and UI_CTL_TOGGLE_MSG_SET_HIGHLIGHT write the same bit, so whichever comes last
    // decides it.
    void OnMouseOver(uint32_t entered) override { SetFlag(TOGGLE_HIGHLIGHTED, entered != 0); }

    void OnMouseDown(const FrameMsgMouse& msg) override {
        if (msg.button != 0)
            return;
        // The flag is flipped before it is read back, so the parent hears the new state: an
        // unchecked icon becomes 0x2 and sends notification 7, the next press clears it and sends
        // 6.
        SetFlag(TOGGLE_CHECKED, !(m_flags & TOGGLE_CHECKED));
        const bool checked = (m_flags & TOGGLE_CHECKED) != 0;
        FrameNotifyParent(m_frameId, checked ? UI_CTL_TOGGLE_NOTIFY_CHECKED : UI_CTL_TOGGLE_NOTIFY_UNCHECKED,
                          0, 0);
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        // The smallest of the three keeps the icon square and inside the offer: 40 by 18 gives 18,
        // 100 by 60 gives 24.
        const float side = std::min({msg.width, msg.height, UI_CTL_TOGGLE_MAX_SIDE});
        *msg.result = {side, side};
    }

private:
    uint32_t m_flags = 0;
    uint32_t m_value = 0;
};

// ---------------------------------------------------------------------------
// The mission picture.

constexpr FileId MISSION_DEFAULT_PICTURE = 164483;
constexpr uint32_t MISSION_PICTURE_SIDE = 256;
constexpr uint32_t MISSION_CHILD_IMAGE = 0;
constexpr uint32_t MISSION_CHILD_TEXT = 1;
constexpr uint32_t MISSION_IMAGE_STYLES = 128;
constexpr uint32_t MISSION_TEXT_STYLES = 0xA4080;
constexpr uint32_t MISSION_TEXT_ID = 691;
constexpr uint32_t MISSION_TEXT_COLOR = 0xFFE6E6E6u;
constexpr uint32_t MISSION_NO_PICTURE_COLOR = 0xFFFF00FFu;
constexpr uint32_t MISSION_TEX_OP = 7;
constexpr uint32_t MISSION_TEX_FLAGS = 402;
constexpr uint32_t MISSION_MATERIAL_FLAGS = 992;

// The picture's material: the file's texture, or magenta where the mission
// names no picture.
HGrMaterial PictureMaterial(FileId fileId) {
    // A zero id returns before any download is queued or path built.
    if (!fileId)
        return GrBuildColorMaterial(&MISSION_NO_PICTURE_COLOR);
    DownloadQueue(1, &fileId, DOWNLOAD_FLAG_URGENT);
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    const HGrTexture texture = GrTextureCreateFromFile(path, 0);
    // A picture that cannot be read shows nothing rather than a material
    // without its texture.
    if (!texture)
        return nullptr;
    // Operation and flags are passed by address as arrays of one entry, matching the count of 1
    // and the single texture.
    const uint32_t op = MISSION_TEX_OP;
    const uint32_t texFlags = MISSION_TEX_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, MISSION_MATERIAL_FLAGS, 0);
    // The local texture handle is closed whether or not the material could be made, so both
    // outcomes leave this function without holding it.
    HandleCloseSafe((HHandle)texture);
    return material;
}

class CUiCtlMissionImage : public CUiCtl {
public:
    // Turns a map or mission number into a picture on the image child. It looks that child up by
    // its id, so it can only work after OnCreate has made it.
    void Show(uint32_t index) {
        FileId fileId = 0;
        // Number 0 means the default picture. Another number without client data leaves fileId at
        // 0 and so ends up magenta, the same as a mission whose data hold a zero id.
        if (index == 0) {
            fileId = MISSION_DEFAULT_PICTURE;
        } else if (const ConstMissionClientData* const data = ConstMissionGetClientData(index)) {
            fileId = data->loadingImageFileId;
        }
        const HGrMaterial material = PictureMaterial(fileId);
        const CtlImgImage image = {
            material, {0, 0, 1, 1}, (float)MISSION_PICTURE_SIDE, (float)MISSION_PICTURE_SIDE, {0, 0}};
        // The material may be null here, when the texture could not be read; the image is set all
        // the same, so the previous mission's picture does not stay up.
        CtlImgSetImageEx(FrameGetChild(m_frameId, MISSION_CHILD_IMAGE), image);
        HandleCloseSafe((HHandle)material);
    }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        const FrameId id = m_frameId;
        const FrameId image = CtlImgCreate(id, MISSION_CHILD_IMAGE, MISSION_IMAGE_STYLES, nullptr);
        FrameSetLayer(image, 1);
        if (!FrameTestStyles(id, UI_CTL_MISSION_STYLE_NO_PANEL))
            FrameAddClass(image, UiCtlPanelProc, UI_CTL_PANEL_FLAG_OUTLINE);
        if (!FrameTestStyles(id, UI_CTL_MISSION_STYLE_NO_TEXT)) {
            const FrameId text =
                CtlTextCreate(id, MISSION_CHILD_TEXT, MISSION_TEXT_STYLES, TextEncode(MISSION_TEXT_ID));
            FrameSetTextStyle(text, 8);
            CtlTextSetColor(text, &MISSION_TEXT_COLOR);
        }
        // The parameter is the number itself, not a pointer as in the toggle icon. Since 0 already
        // selects the default picture, "none yet" needs a number of its own. This comes last
        // because Show needs the image child made above.
        if ((uint32_t)msg.data != UI_CTL_MISSION_NONE)
            Show((uint32_t)msg.data);
        FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        // Square like the toggle icon but with no upper limit: an offer of 300 by 200 gives 200 by
        // 200.
        const float side = std::min(msg.width, msg.height);
        *msg.result = {side, side};
    }
};

} // namespace

// The control's own messages go straight to the instance and are answered with 1. The rest,
// creation included, pass to UiCtlClassProc, so these messages must not be sent before the
// instance exists.
int UiCtlToggleIconProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case UI_CTL_TOGGLE_MSG_SET_HIGHLIGHT:
        UiCtlInstance<CUiCtlToggleIcon>(hdr)->SetFlag(TOGGLE_HIGHLIGHTED, FrameMsgGetValue(msg) != 0);
        return 1;
    case UI_CTL_TOGGLE_MSG_SET_VALUE:
        UiCtlInstance<CUiCtlToggleIcon>(hdr)->SetValue((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_CTL_TOGGLE_MSG_SET_CHECKED:
        UiCtlInstance<CUiCtlToggleIcon>(hdr)->SetFlag(TOGGLE_CHECKED, FrameMsgGetValue(msg) != 0);
        return 1;
    default:
        return UiCtlClassProc<CUiCtlToggleIcon>(hdr, msg, reply);
    }
}

int UiCtlMissionImageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_CTL_MISSION_MSG_SHOW) {
        UiCtlInstance<CUiCtlMissionImage>(hdr)->Show((uint32_t)FrameMsgGetValue(msg));
        return 1;
    }
    return UiCtlClassProc<CUiCtlMissionImage>(hdr, msg, reply);
}
