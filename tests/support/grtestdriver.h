// A recording graphics driver for tests and benchmarks: registered as driver
// interface 1, it admits every record it is handed as a real driver does
// (the protocol table of grddi.h: framing, sizes, contexts; a fault is
// fatal), answers as the test tells it, keeps a copy of each record and
// reaches back into the layer through the callback table.
//
// It keeps a driver context per device index from DDI_CMD_CREATE_DEVICE
// (made whatever the answer, as the real driver does) to
// DDI_CMD_DESTROY_DEVICE, and has one adapter.
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"

#include "base/os/core/err.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace grtest {

struct Record {
    uint32_t handover; // index of the interface call that carried it
    uint32_t deviceId;
    uint32_t type;
    std::vector<uint8_t> bytes; // the whole record; a draw batch with its nested records
    std::vector<float> samples; // PERF_GRAPH_SAMPLE: the values at execution

    template <typename T>
    T Payload() const {
        ASSERT(bytes.size() >= DdiRecordBytes<T>());
        return DdiReadPayload<T>(bytes.data());
    }
    // The trailing words of SET_CLIP_PLANES / REFERENCE_TEXTURES.
    template <typename T, typename W>
    std::vector<W> Tail() const {
        const size_t offset = DdiRecordBytes<T>();
        std::vector<W> out((bytes.size() - offset) / sizeof(W));
        if (!out.empty())
            memcpy(out.data(), bytes.data() + offset, out.size() * sizeof(W));
        return out;
    }
    // The records nested in a draw batch, in order.
    std::vector<Record> Nested() const;
};

struct Handover {
    uint32_t deviceId;
    uint32_t bytes;
};

struct Mode {
    uint32_t width, height, colorBits, refreshRate;
};

struct Driver {
    std::vector<Record> records;
    std::vector<Handover> handovers;
    std::map<uint32_t, uint32_t> answers; // result per command type (default 0: executed)
    DdiCallbacks callbacks = {};
    bool haveCallbacks = false;
    uint32_t caps = 0;
    std::vector<Mode> modes;
    std::set<uint32_t> contexts; // device indexes with a driver context
    // Benchmarks run millions of records: they keep none.
    bool keepRecords = true;
    // Called after each record is executed: lets a test act as the driver
    // would from inside a hand-over.
    std::function<void(const Record&)> onRecord;

    std::vector<Record> OfType(uint32_t type) const;
    std::vector<uint32_t> Types() const;
    void Clear();
};

Driver& GetDriver();

// The interface function: admits and executes the records one by one and
// answers the last one's result, device lost and skipped as success.
uint32_t TestDdiExecute(uint32_t deviceId, uint32_t bytes, const void* records);

// Registers the recording driver as interface 1 with a clean slate.
Driver& InstallDriver();

// A real device on the recording driver.
HGrDevice CreateDevice();

} // namespace grtest
