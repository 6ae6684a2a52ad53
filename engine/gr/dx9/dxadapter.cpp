// Adapters: the binding's reference count, the adapter list with the
// driver's capability bits, and the queries that answer without a device.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

// Keeps one list of described adapters for whichever binding is in force, the real one or a test
// one. Creating the binding fills the list through IDescribe, which turns driver caps and
// compatibility flags into capability bits, and the last release empties it. Device-less queries
// go through ILookupAdapter, which refills an empty list before indexing it. Adapter numbers given
// to the queries are positions in this list, while calls to the binding take the ordinal stored in
// the entry.
const uint32_t DX_QUALITY_NVIDIA[5] = {0, 0, 1, 2, 2};
const uint32_t DX_QUALITY_OTHER[5] = {0, 0, 0, 1, 1};

namespace {

IDxBinding* s_binding;
IDxBinding* s_testBinding;
bool s_testMode;
uint32_t s_refCount;
TArray<DxDeviceDesc> s_adapters;

// The compatibility flags override what the driver reports, and the 16 MB flag wins when both are
// set.
uint64_t IVideoMemory(IDxBinding* binding, const DxDeviceDesc& desc) {
    if (desc.compatFlags & COMPAT_VIDMEM_16MB)
        return 0x1000000;
    if (desc.compatFlags & COMPAT_VIDMEM_64MB)
        return 0x4000000;
    return binding->GetVideoMemory(desc.ordinal);
}

void IMultisample(IDxBinding* binding, DxDeviceDesc* desc) {
    if (desc->compatFlags & COMPAT_NO_MULTISAMPLE)
        return;
    static const uint32_t samples[] = {2, 3, 4, 8};
    static const uint32_t bits[] = {DXDEVCAPS_MULTISAMPLE_1, DXDEVCAPS_MULTISAMPLE_2, DXDEVCAPS_MULTISAMPLE_3,
                                    DXDEVCAPS_MULTISAMPLE_4};
    // Set by the 2, 3 and 4 sample types but not by 8, so an adapter that offers just 8 samples
    // keeps that bit and still goes on to the quality levels below.
    bool plain = false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (binding->CheckMultisample(desc->ordinal, samples[i], nullptr)) {
            desc->devCaps |= bits[i];
            plain |= i < 3;
        }
    }
    if (plain)
        return;
    // From here the MULTISAMPLE bits follow the quality count instead: with qualities = 1 the
    // 0x10DE branch yields bits 1 and 2, the other branch bits 1 and 3.
    uint32_t qualities = 0;
    if (!binding->CheckMultisample(desc->ordinal, 1, &qualities))
        return;
    desc->nonMaskable = 1;
    desc->devCaps |= DXDEVCAPS_MULTISAMPLE_1;
    if (desc->vendorId == 0x10DE) {
        desc->qualityTable = DX_QUALITY_NVIDIA;
        if (qualities >= 1)
            desc->devCaps |= DXDEVCAPS_MULTISAMPLE_2;
        if (qualities >= 2)
            desc->devCaps |= DXDEVCAPS_MULTISAMPLE_3;
    } else {
        desc->qualityTable = DX_QUALITY_OTHER;
        if (qualities >= 1)
            desc->devCaps |= DXDEVCAPS_MULTISAMPLE_3;
    }
}

void IDescribe(IDxBinding* binding, uint32_t ordinal) {
    DxCaps caps;
    // An adapter refused here leaves no gap in s_adapters, so list position and ordinal can
    // differ: if ordinal 0 is refused, ordinal 1 becomes entry 0.
    if (DxFailed(binding->GetDeviceCaps(ordinal, &caps)) || !(caps.flags & DXCAPS_HW_RASTERIZATION))
        return;
    DxDeviceDesc desc = {};
    desc.ordinal = ordinal;
    desc.deviceType = caps.deviceType;
    desc.clipPlanes = caps.maxUserClipPlanes;
    desc.psVersion = caps.pixelShaderVersion;
    desc.textureStages = caps.maxTextureBlendStages < caps.maxSimultaneousTextures
                             ? caps.maxTextureBlendStages
                             : caps.maxSimultaneousTextures;
    desc.vsVersion = caps.vertexShaderVersion;
    // Has to come before the steps below, which read compatFlags for clip planes, video memory,
    // anisotropy, shaders and multisampling.
    IDxCompatApply(binding, &desc);
    if (!desc.clipPlanes)
        desc.compatFlags |= COMPAT_NO_CLIP_PLANES;
    desc.videoMemory = IVideoMemory(binding, desc);

    uint32_t devCaps = DXDEVCAPS_ALWAYS;
    if (caps.deviceType == DXDEVTYPE_HAL)
        devCaps |= DXDEVCAPS_HARDWARE_DEVICE;
    devCaps |= DXDEVCAPS_HW_RASTERIZATION;
    if (caps.flags & DXCAPS_HW_TRANSFORM_LIGHT)
        devCaps |= DXDEVCAPS_HW_TRANSFORM;
    if (caps.flags & DXCAPS_FULLSCREEN_GAMMA)
        devCaps |= DXDEVCAPS_GAMMA;
    if ((caps.flags & DXCAPS_ANISOTROPY) && !(desc.compatFlags & COMPAT_NO_ANISOTROPY)) {
        if (caps.maxAnisotropy > 3)
            devCaps |= DXDEVCAPS_ANISOTROPY_4;
        if (caps.maxAnisotropy > 7)
            devCaps |= DXDEVCAPS_ANISOTROPY_8;
        if (caps.maxAnisotropy > 15)
            devCaps |= DXDEVCAPS_ANISOTROPY_16;
    }
    if (caps.flags & DXCAPS_MIP_LINEAR)
        devCaps |= DXDEVCAPS_TRILINEAR;
    if (caps.flags & DXCAPS_CUBE_MIP_POINT)
        devCaps |= DXDEVCAPS_CUBE_MIPMAP;
    // The low word holds the version with the major number in its high byte, so 0xFFFF0104 becomes
    // 0x104 and sets the 1.1 and 1.4 bits but not 2.0.
    const uint32_t ps = desc.psVersion & 0xFFFF;
    if (ps >= 0x101)
        devCaps |= DXDEVCAPS_PS_1_1;
    if (ps >= 0x104)
        devCaps |= DXDEVCAPS_PS_1_4;
    if (ps >= 0x200)
        devCaps |= DXDEVCAPS_PS_2_0;
    if ((desc.vsVersion & 0xFFFF) > 0x100)
        devCaps |= DXDEVCAPS_VS_1_1;
    if (caps.flags & DXCAPS_NONPOW2)
        devCaps |= DXDEVCAPS_NONPOW2;
    if (caps.flags & DXCAPS_RENDER_TARGET_TEXTURES)
        devCaps |= DXDEVCAPS_RENDER_TARGET | DXDEVCAPS_RENDER_TARGET_SHEETS;
    // The emulation flag must come with the one that turns hardware vertex processing off. The
    // version is rewritten to the vs_1_1 token, and HW_TRANSFORM is set whatever the driver
    // reported.
    if (desc.compatFlags & COMPAT_EMULATE_VS_1_1) {
        ASSERT(desc.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING);
        desc.vsVersion = 0xFFFE0101;
        devCaps |= DXDEVCAPS_VS_1_1 | DXDEVCAPS_HW_TRANSFORM;
    }
    // Vertex shaders count as usable only next to pixel shaders 1.1. This is tested before
    // COMPAT_NO_PS_1_1 clears the pixel shader bit, so that flag alone leaves VS_1_1 standing;
    // swapping the two would lose it.
    if ((devCaps & DXDEVCAPS_VS_1_1) && !(devCaps & DXDEVCAPS_PS_1_1))
        devCaps &= ~DXDEVCAPS_VS_1_1;
    if (desc.compatFlags & COMPAT_NO_PS_1_1)
        devCaps &= ~DXDEVCAPS_PS_1_1;
    if (desc.compatFlags & COMPAT_NO_VERTEX_SHADERS)
        devCaps &= ~DXDEVCAPS_VS_1_1;
    // Tested after everything that can clear the bit; without it vsLimit and vsConstants stay
    // zero. A driver that reports 8192 constants is held to 256.
    if (devCaps & DXDEVCAPS_VS_1_1) {
        devCaps |= DXDEVCAPS_VS_CONSTANTS;
        desc.vsLimit = 128;
        desc.vsConstants = Clamp<uint32_t>(caps.maxVertexShaderConst, 96, 256);
    }
    desc.devCaps = devCaps;
    IMultisample(binding, &desc);
    s_adapters.Add(desc);
}

} // namespace

// ---------------------------------------------------------------------------
// The binding

IDxBinding* IDxGetBinding() {
    if (s_testMode)
        return s_testBinding;
    // Made on first use. If creation fails, the pointer stays null and the next call tries again.
    if (!s_binding) {
        s_binding = IDxBindCreateGl();
        if (s_binding)
            IDxAdapterEnumerate(s_binding);
    }
    return s_binding;
}

bool IDxBindAcquire() {
    IDxBinding* const binding = IDxGetBinding();
    // A failed acquire still counts: its release keeps the count balanced.
    ++s_refCount;
    return binding != nullptr;
}

void IDxBindRelease() {
    ASSERT(s_refCount);
    if (--s_refCount)
        return;
    // The window system stays up (the input layer pumps it); the adapters
    // are read again by the next holder.
    IDxAdapterFree();
    // The next IDxGetBinding then creates the binding anew and reads the adapters again. A test
    // binding stays until IDxBindSetForTest replaces it.
    if (!s_testMode)
        s_binding = nullptr;
}

void IDxCheckResult(DxResult result, const char sourceFile[], int line) {
    if (!DxFailed(result))
        return;
    char text[64];
    StrPrintfA(text, sizeof(text), "!FAILED(result), result = 0x%x", (uint32_t)result);
    ErrAssertFailed(text, sourceFile, line);
}

// Starts from a count of zero, so holders from before the switch must not release afterwards:
// IDxBindRelease asserts on a zero count. Passing null leaves test mode with an empty list.
void IDxBindSetForTest(IDxBinding* binding) {
    s_testMode = binding != nullptr;
    s_testBinding = binding;
    s_refCount = 0;
    IDxAdapterFree();
    if (binding)
        IDxAdapterEnumerate(binding);
}

// ---------------------------------------------------------------------------
// Adapters

void IDxAdapterEnumerate(IDxBinding* binding) {
    IDxAdapterFree();
    const uint32_t count = binding->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
        IDescribe(binding, ordinal);
}

// Reads the list as it stands, without filling it; on false *desc is left unwritten.
bool IDxAdapterCopyDesc(uint32_t adapter, DxDeviceDesc* desc) {
    if (adapter >= s_adapters.Count())
        return false;
    *desc = s_adapters[adapter];
    return true;
}

void IDxAdapterFree() {
    s_adapters.SetCountExact(0);
}

namespace {

// The binding and the adapter a device-less query names; any answer but
// DDI_RESULT_OK says why there is none.
uint32_t ILookupAdapter(uint32_t adapter, IDxBinding** binding, const DxDeviceDesc** desc) {
    *binding = IDxGetBinding();
    if (!*binding)
        return DDI_RESULT_NO_SYSTEM;
    // The list can be empty with a binding in place, after the last release in test mode or after
    // IDxBindSetForTest(nullptr), since IDxGetBinding fills it just when it creates the binding.
    if (!s_adapters.Count())
        IDxAdapterEnumerate(*binding);
    if (adapter >= s_adapters.Count())
        return DDI_RESULT_NO_DEVICE;
    *desc = &s_adapters[adapter];
    return DDI_RESULT_OK;
}

} // namespace

uint32_t IDxQueryCaps(const DdiCmdQueryCaps& cmd) {
    IDxBinding* binding;
    const DxDeviceDesc* found;
    if (const uint32_t result = ILookupAdapter(cmd.adapter, &binding, &found))
        return result;
    const DxDeviceDesc& desc = *found;
    DxAdapterIdentifier identifier;
    DX_CHECK(binding->GetAdapterIdentifier(desc.ordinal, &identifier));
    if (cmd.desc && cmd.descChars) {
        // The renderer's name is ASCII; wider text is cut to the buffer.
        uint32_t i = 0;
        // One place is kept for the terminator: descChars of 5 gives at most four characters, and
        // 1 gives an empty string.
        for (; identifier.description[i] && i + 1 < cmd.descChars; ++i)
            cmd.desc[i] = (char16_t)(uint8_t)identifier.description[i];
        cmd.desc[i] = 0;
    }
    if (cmd.caps)
        *cmd.caps = desc.devCaps;
    if (cmd.videoMemory)
        *cmd.videoMemory = desc.videoMemory;
    return DDI_RESULT_OK;
}

uint32_t IDxEnumMode(const DdiCmdEnumMode& cmd) {
    IDxBinding* binding;
    const DxDeviceDesc* desc;
    if (const uint32_t result = ILookupAdapter(cmd.adapter, &binding, &desc))
        return result;
    const uint32_t ordinal = desc->ordinal;
    // BAD_MODE marks the end of the list, so a caller can count modeIndex up from 0 until it
    // comes.
    if (cmd.modeIndex >= binding->GetAdapterModeCount(ordinal, DXFMT_X8R8G8B8))
        return DDI_RESULT_BAD_MODE;
    DxDisplayMode mode;
    DX_CHECK(binding->EnumAdapterModes(ordinal, DXFMT_X8R8G8B8, cmd.modeIndex, &mode));
    const bool wide =
        mode.format == DXFMT_R8G8B8 || mode.format == DXFMT_A8R8G8B8 || mode.format == DXFMT_X8R8G8B8;
    *cmd.width = mode.width;
    *cmd.height = mode.height;
    *cmd.colorBits = wide ? 24 : 16;
    *cmd.refreshRate = mode.refreshRate;
    return DDI_RESULT_OK;
}

uint32_t IDxGetDescription(DxContext* context, const DdiCmdGetDescription& cmd) {
    *cmd.flag = (context->desc.compatFlags & COMPAT_DESCRIPTION_FLAG_OFF) ? 0 : 1;
    if (cmd.buffer && cmd.bufferChars) {
        uint32_t i = 0;
        // Three limits apply: the size of the name field, its terminator, and the buffer's room
        // less one for the closing zero.
        for (; i < DX_VENDOR_NAME_CHARS && context->desc.vendorName[i] && i + 1 < cmd.bufferChars; ++i)
            cmd.buffer[i] = context->desc.vendorName[i];
        cmd.buffer[i] = 0;
    }
    return DDI_RESULT_OK;
}
