// The demo models and their bytes, for the model readers' tests.

#include "tests/support/testmodel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const std::vector<TestModel>& TestModelDemos() {
    // Built by the first call and kept until the process exits, so references into it stay valid
    // between tests.
    static const std::vector<TestModel> models = [] {
        std::vector<TestModel> made;
        for (const ModelGenDemo& demo : ModelGenDemos()) {
            // The description is made once and stored in the entry first; all byte forms below are
            // written from that one copy, so they describe the same model.
            TestModel model{demo.name, demo.fileId, demo.make(), {}, {}, {}, {}};
            model.files = ModelGenBloatModel(model.model);
            if (model.model.hasGeometry)
                model.geometry = ModelGenBloatGeometry(model.model.geometry);
            if (model.model.hasSkeleton)
                model.skeleton = ModelGenBloatSkeleton(model.model.skeleton);
            model.stored = ModelGenStoreModel(model.model);
            made.push_back(std::move(model));
        }
        return made;
    }();
    return models;
}

const TestModel& TestModelFind(const char name[]) {
    for (const TestModel& model : TestModelDemos())
        if (!strcmp(model.name, name))
            return model;
    fprintf(stderr, "TestModelFind: no demo model '%s'\n", name);
    // Ending the process here means callers never have to check for a missing model.
    abort();
}
