#include "base/rtl/core/product.h"

const char16_t* ProductGetName() {
    return u"Kestrune";
}

const char16_t* ProductGetShortName() {
    return u"Ks";
}

const char16_t* ProductGetCode() {
    return u"ks1";
}

uint32_t ProductGetProgramId() {
    return 1;
}

uint32_t ProductGetBuild() {
    return 37348;
}
