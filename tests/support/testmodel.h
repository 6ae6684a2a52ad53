// The demo models for the tests of the model readers: each demo's
// description (what a reader must find) beside the bytes the model writer
// makes of it (what the reader is given). The writer shares no code with the
// readers, so a round trip through both tests each against the other.
//
//     const TestModel& box = TestModelFind("box");
//     parse box.geometry, compare with box.model.geometry
#pragma once

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/storedform.h"

#include <cstdint>
#include <vector>

struct TestModel {
    const char* name;
    FileId fileId;
    ModelGenModel model;
    ModelGenBloatedFiles files;    // the archive streams 2, 11, 1 and 12
    std::vector<uint8_t> geometry; // chunk 4000, empty in a model without one
    std::vector<uint8_t> skeleton; // chunk 4001, likewise
    // Stream 0, the stored form that expands into the streams above: equal
    // to the description within the stored form's quantisation (packed
    // vectors, texture coordinates to 1/65535) and with its detail levels
    // rebuilt. Any other description stores with ModelGenStoreModel.
    std::vector<uint8_t> stored;
};

// Every demo model, written once per process, in order of file id.
const std::vector<TestModel>& TestModelDemos();
// The demo of that name; a name that none has is fatal to the test.
const TestModel& TestModelFind(const char name[]);
