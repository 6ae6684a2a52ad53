// The stand-in of the composite models: it assembles nothing, and tells a
// test what it was asked.
#include "game/composite/composite.h"
#include "game/composite/compositeseam.h"

#include "base/os/core/err.h"

namespace {

ICompositeCallProc s_proc;
void* s_param;

} // namespace

void ICompositeSetCallProc(ICompositeCallProc proc, void* param) {
    s_proc = proc;
    s_param = param;
}

void CompositeInvalidateFile(uint32_t itemId) {
    ASSERT(itemId);
    const uint32_t values[] = {itemId};
    if (s_proc)
        s_proc(s_param, "CompositeInvalidateFile", 0, values, 1);
}
