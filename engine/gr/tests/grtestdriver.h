// A recording graphics driver for tests: registered as interface 1, it
// decodes every record it is handed, answers as a test tells it and reaches
// back into the layer through the callback table as a real driver does.
#pragma once

#include <gtest/gtest.h>

#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace grtest {

struct Record {
    uint32_t              handover;  // index of the interface call that carried it
    uint32_t              deviceId;
    uint32_t              type;
    std::vector<uint8_t>  bytes;     // the whole record
    std::vector<float>    samples;   // PERF_GRAPH_SAMPLE: the values at execution

    template <typename T>
    T Payload () const {
        EXPECT_GE(bytes.size(), DdiRecordBytes<T>());
        return DdiReadPayload<T>(bytes.data());
    }
    // The trailing words of SET_CLIP_PLANES / REFERENCE_TEXTURES.
    template <typename T, typename W>
    std::vector<W> Tail () const {
        const size_t         offset = DdiRecordBytes<T>();
        std::vector<W>       out((bytes.size() - offset) / sizeof(W));
        if (!out.empty())
            memcpy(out.data(), bytes.data() + offset, out.size() * sizeof(W));
        return out;
    }
};

struct Handover {
    uint32_t deviceId;
    uint32_t bytes;
};

struct Mode {
    uint32_t width, height, colorBits, refreshRate;
};

struct Driver {
    std::vector<Record>   records;
    std::vector<Handover> handovers;
    std::map<uint32_t, uint32_t> answers;  // result per command type (default 0: executed)
    DdiCallbacks          callbacks = {};
    bool                  haveCallbacks = false;
    uint32_t              caps = 0;
    std::vector<Mode>     modes;
    // Called after each record is executed: lets a test act
    // as the driver would from inside a hand-over.
    std::function<void(const Record&)> onRecord;

    std::vector<Record> OfType (uint32_t type) const {
        std::vector<Record> out;
        for (const Record& record : records)
            if (record.type == type)
                out.push_back(record);
        return out;
    }
    std::vector<uint32_t> Types () const {
        std::vector<uint32_t> out;
        for (const Record& record : records)
            out.push_back(record.type);
        return out;
    }
    void Clear () {
        records.clear();
        handovers.clear();
    }
};

inline Driver& GetDriver () {
    static Driver s_driver;
    return s_driver;
}

inline uint32_t Execute (const Driver& driver, Record& record) {
    // A refused command does nothing.
    const auto answer = driver.answers.find(record.type);
    if (answer != driver.answers.end() && answer->second != DDI_RESULT_OK)
        return answer->second;
    const uint8_t* data = record.bytes.data();
    switch (record.type) {
    case DDI_CMD_CREATE_DEVICE: {
        const DdiCmdCreateDevice create = DdiReadPayload<DdiCmdCreateDevice>(data);
        GetDriver().callbacks     = *create.callbacks;
        GetDriver().haveCallbacks = true;
        break;
    }
    case DDI_CMD_APPLY_SETTINGS: {
        // As the real driver: keep the device's mode, or report hidden.
        uint32_t mode = GR_MODE_HIDDEN;
        const DdiCallbacks& cb = driver.callbacks;
        if (!cb.deviceGetMode(record.deviceId, &mode))
            mode = GR_MODE_HIDDEN;
        cb.deviceSetMode(record.deviceId, mode, 0);
        break;
    }
    case DDI_CMD_QUERY_CAPS: {
        const DdiCmdQueryCaps query = DdiReadPayload<DdiCmdQueryCaps>(data);
        if (query.caps)
            *query.caps = driver.caps;
        if (query.videoMemory)
            *query.videoMemory = 64u << 20;
        if (query.desc && query.descChars > 4)
            memcpy(query.desc, u"Test", 5 * sizeof(char16_t));
        break;
    }
    case DDI_CMD_ENUM_MODE: {
        const DdiCmdEnumMode query = DdiReadPayload<DdiCmdEnumMode>(data);
        if (query.modeIndex >= driver.modes.size())
            return DDI_RESULT_BAD_MODE;
        const Mode& mode    = driver.modes[query.modeIndex];
        *query.width       = mode.width;
        *query.height      = mode.height;
        *query.colorBits   = mode.colorBits;
        *query.refreshRate = mode.refreshRate;
        break;
    }
    case DDI_CMD_GET_WINDOW:
        *DdiReadPayload<DdiCmdGetWindow>(data).window = (void*)&GetDriver();
        break;
    case DDI_CMD_PERF_GRAPH_SAMPLE: {
        const DdiCmdPerfGraphSample sample = DdiReadPayload<DdiCmdPerfGraphSample>(data);
        const char16_t*        title = nullptr;
        uint32_t               seriesCount = 0, toggleCount = 0, toggleState = 0;
        const char16_t* const* names = nullptr;
        const char16_t* const* toggles = nullptr;
        const uint32_t*        colors = nullptr;
        const float*           range = nullptr;
        driver.callbacks.perfGraphGet(sample.graphId, &title, &seriesCount, &names, &colors, &range, &toggleCount,
                                      &toggles, &toggleState);
        record.samples.assign(sample.samples, sample.samples + seriesCount);
        break;
    }
    default:
        break;
    }
    return DDI_RESULT_OK;
}

// The interface function: walks the records by their sizes (a draw batch by
// its batch bytes) and answers the last record's result.
inline uint32_t TestDdiExecute (uint32_t deviceId, uint32_t bytes, const void* records) {
    Driver& driver = GetDriver();
    const uint32_t handover = (uint32_t)driver.handovers.size();
    driver.handovers.push_back({deviceId, bytes});
    const uint8_t* cursor = (const uint8_t*)records;
    const uint8_t* end    = cursor + bytes;
    uint32_t       result = DDI_RESULT_OK;
    while (cursor < end) {
        const DdiCmdHead head = DdiReadHead(cursor);
        EXPECT_GE(head.bytes, DDI_CMD_HEAD_BYTES);
        EXPECT_EQ(0u, head.bytes % 4);
        EXPECT_LE(head.bytes, (uint32_t)(end - cursor));
        if (head.bytes < DDI_CMD_HEAD_BYTES || head.bytes > (uint32_t)(end - cursor))
            return DDI_RESULT_FAILED;
        Record record{handover, deviceId, head.type, std::vector<uint8_t>(cursor, cursor + head.bytes), {}};
        result = Execute(driver, record);
        driver.records.push_back(record);
        if (driver.onRecord)
            driver.onRecord(driver.records.back());
        cursor = DdiNextRecord(cursor);
    }
    EXPECT_EQ(cursor, end);
    return result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_SKIPPED ? DDI_RESULT_OK : result;
}

// Registers the recording driver as interface 1 with a clean slate.
inline Driver& InstallDriver () {
    Driver& driver = GetDriver();
    driver = Driver{};
    GrDdiSetInterface(DDI_INTERFACE_DX9, TestDdiExecute);
    return driver;
}

// A real device on the recording driver.
inline HGrDevice CreateDevice () {
    InstallDriver();
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    EXPECT_TRUE(device);
    return device;
}

} // namespace grtest
