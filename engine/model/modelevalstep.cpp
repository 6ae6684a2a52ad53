// The evaluation of one update's step: until the animation evaluation is
// wired in, a model is advanced, placed and drawn in its built pose, and no
// sequence event is heard.

#include "engine/model/modelupdateint.h"

#include "base/os/core/err.h"

void IModelEvaluate(CModel* model, const ModelEvalStep& step) {
    ASSERT(model);
    ASSERT(step.intervals || !step.intervalCount);
}
