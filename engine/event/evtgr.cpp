// The graphics device seam.

#include "engine/event/evtgr.h"

#include <atomic>

namespace {

std::atomic<GrDeviceValidateProc> s_validateProc{nullptr};

} // namespace

bool GrDeviceValidate (HGrDevice device) {
    const GrDeviceValidateProc proc = s_validateProc.load();
    return proc ? proc(device) : true;
}

void GrDeviceSetValidateProc (GrDeviceValidateProc proc) {
    s_validateProc.store(proc);
}
