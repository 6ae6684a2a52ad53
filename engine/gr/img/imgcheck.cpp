// Checks on images from callers.

#include "engine/gr/img/imgcheckint.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/core/log.h"

bool IImgCheckLevels(const char16_t caller[], void* const* bits, uint32_t format, const Coord2u& dims,
                     uint32_t levels) {
    if (!bits || !dims.x || !dims.y || !levels || levels > ImgCalcLevelCount(dims)) {
        LogPrint(2, u"%s: no image of %u x %u pixels with %u levels", caller, dims.x, dims.y, levels);
        return false;
    }
    // The palette changes the layout: paletted memory may hold one or not.
    // Validation only asks whether one is there, never reads it.
    static const uint32_t s_anyPalette[1] = {};
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    if (ImgMemValidate(bits, format, dims, levels, nullptr) ||
        (paletted && ImgMemValidate(bits, format, dims, levels, s_anyPalette)))
        return true;
    LogPrint(2, u"%s: the memory is no %s image of %u x %u pixels with %u levels", caller,
             ImgFmtGetName(format), dims.x, dims.y, levels);
    return false;
}
