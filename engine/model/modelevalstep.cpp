// The evaluation of one update's step: the pose and the effects' steps when
// the model is drawn, and the sounds and event models of every interval of
// sequence time the step passed, drawn or not.

#include "engine/model/modelupdateint.h"

#include "engine/model/modelevalint.h"
#include "engine/model/modeltimeint.h"

#include "base/os/core/err.h"

namespace {

void IPose(CModel* model, const ModelEvalStep& step) {
    ModelEvalFrame frame = {};
    frame.delta = step.delta;
    frame.globalTime = IModelTimeNow();
    frame.weight = step.weight;
    if (step.view) {
        frame.facing = step.view->facing;
        frame.upright = step.view->upright;
    }
    IModelTimeGetWind(frame.wind);
    frame.clothLevelSwitch = step.clothLevelSwitch;
    frame.clothReduced = step.clothReduced;
    if (IModelEvalPose(model, frame))
        model->m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
    else
        model->m_flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    model->m_flags |= MODEL_FLAG_ACTION_POINTS;
}

} // namespace

void IModelEvaluate(CModel* model, const ModelEvalStep& step) {
    ASSERT(model);
    ASSERT(step.intervals || !step.intervalCount);
    if (step.pose && (model->m_flags & MODEL_FLAG_BUILT))
        IPose(model, step);
    for (uint32_t index = 0; index < step.intervalCount; ++index) {
        const ModelEvalInterval& interval = step.intervals[index];
        ASSERT(interval.sequence);
        IModelEvalSequenceInterval(model, interval.sequence, interval.from, interval.to);
    }
}
