/*
 * Plays the graphics driver for tests of the layer above it. InstallDriver resets the one shared
 * Driver and registers TestDdiExecute, which then walks each handover record by record: admit,
 * execute, keep a copy, show it to the test's hook. Tests steer it through the Driver's fields and
 * read the kept records afterwards. A create-device record must come first, as it brings the
 * callbacks that later commands use.
 */
#include "tests/support/grtestdriver.h"

namespace grtest {

namespace {

constexpr uint32_t ADAPTERS = 1;

void ApplySettings(const Driver& driver, uint32_t deviceId) {
    // As the real driver: keep the device's mode, or report hidden.
    uint32_t mode = GR_MODE_HIDDEN;
    const DdiCallbacks& cb = driver.callbacks;
    // Set again on failure, so that nothing the callback may have left in mode is passed on.
    if (!cb.deviceGetMode(deviceId, &mode))
        mode = GR_MODE_HIDDEN;
    cb.deviceSetMode(deviceId, mode, 0);
}

uint32_t QueryCaps(const Driver& driver, const DdiCmdQueryCaps& query) {
    if (query.adapter >= ADAPTERS)
        return DDI_RESULT_NO_DEVICE;
    if (query.caps)
        *query.caps = driver.caps;
    if (query.videoMemory)
        *query.videoMemory = 64u << 20;
    // "Test" and its terminator take five units. A smaller buffer is left untouched and the query
    // still succeeds.
    if (query.desc && query.descChars > 4)
        memcpy(query.desc, u"Test", 5 * sizeof(char16_t));
    return DDI_RESULT_OK;
}

uint32_t EnumMode(const Driver& driver, const DdiCmdEnumMode& query) {
    if (query.adapter >= ADAPTERS)
        return DDI_RESULT_NO_DEVICE;
    // A caller can count up from 0 until this result; with no modes set, index 0 already gives it.
    if (query.modeIndex >= driver.modes.size())
        return DDI_RESULT_BAD_MODE;
    const Mode& mode = driver.modes[query.modeIndex];
    *query.width = mode.width;
    *query.height = mode.height;
    *query.colorBits = mode.colorBits;
    *query.refreshRate = mode.refreshRate;
    return DDI_RESULT_OK;
}

// The latest samples of a graph, as the overlay would draw them.
std::vector<float> SamplePerfGraph(const Driver& driver, const DdiCmdPerfGraphSample& sample) {
    const char16_t* title = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggleState = 0;
    const char16_t* const* names = nullptr;
    const char16_t* const* toggles = nullptr;
    const uint32_t* colors = nullptr;
    const float* range = nullptr;
    // The sample does not say how many values it holds; the count comes from the layer's
    // description of the graph.
    driver.callbacks.perfGraphGet(sample.graphId, &title, &seriesCount, &names, &colors, &range, &toggleCount,
                                  &toggles, &toggleState);
    return std::vector<float>(sample.samples, sample.samples + seriesCount);
}

// Runs one admitted record; the copy kept of it (null when none is kept)
// receives what the execution observed.
uint32_t Execute(Driver& driver, uint32_t deviceId, uint32_t type, const void* bytes, Record* kept) {
    // Contexts come and go whatever the test answers, as in the real driver.
    if (type == DDI_CMD_CREATE_DEVICE) {
        // Copied by value, so later commands do not depend on the caller's structure.
        driver.callbacks = *DdiReadPayload<DdiCmdCreateDevice>(bytes).callbacks;
        driver.haveCallbacks = true;
        driver.contexts.insert(deviceId);
    } else if (type == DDI_CMD_DESTROY_DEVICE) {
        driver.contexts.erase(deviceId);
    }
    // A refused command does nothing.
    const auto answer = driver.answers.find(type);
    // An answer of OK does not replace the command: it falls through and is carried out as usual.
    if (answer != driver.answers.end() && answer->second != DDI_RESULT_OK)
        return answer->second;
    switch (type) {
    case DDI_CMD_APPLY_SETTINGS:
        ApplySettings(driver, deviceId);
        return DDI_RESULT_OK;
    case DDI_CMD_QUERY_CAPS:
        return QueryCaps(driver, DdiReadPayload<DdiCmdQueryCaps>(bytes));
    case DDI_CMD_ENUM_MODE:
        return EnumMode(driver, DdiReadPayload<DdiCmdEnumMode>(bytes));
    case DDI_CMD_GET_WINDOW:
        *DdiReadPayload<DdiCmdGetWindow>(bytes).window = (void*)&driver;
        return DDI_RESULT_OK;
    case DDI_CMD_PERF_GRAPH_SAMPLE: {
        std::vector<float> samples = SamplePerfGraph(driver, DdiReadPayload<DdiCmdPerfGraphSample>(bytes));
        if (kept)
            kept->samples = std::move(samples);
        return DDI_RESULT_OK;
    }
    default:
        return DDI_RESULT_OK;
    }
}

} // namespace

std::vector<Record> Record::Nested() const {
    ASSERT(type == DDI_CMD_DRAW_BATCH);
    std::vector<Record> out;
    // The batch was admitted: its nested records are framed within it.
    for (size_t at = DdiRecordBytes<DdiCmdDrawBatch>(); at < bytes.size();) {
        const DdiCmdHead head = DdiReadHead(bytes.data() + at);
        // A size of at least one head keeps the walk moving forward, and the upper bound keeps it
        // inside the batch.
        ASSERT(head.bytes >= DDI_CMD_HEAD_BYTES && head.bytes <= bytes.size() - at);
        out.push_back(
            {handover, deviceId, head.type, {bytes.begin() + at, bytes.begin() + at + head.bytes}, {}});
        at += head.bytes;
    }
    return out;
}

// Searches top-level records alone; those inside a batch are reached through Nested.
std::vector<Record> Driver::OfType(uint32_t type) const {
    std::vector<Record> out;
    for (const Record& record : records)
        if (record.type == type)
            out.push_back(record);
    return out;
}

std::vector<uint32_t> Driver::Types() const {
    std::vector<uint32_t> out;
    for (const Record& record : records)
        out.push_back(record.type);
    return out;
}

// Empties the logs but keeps contexts, callbacks and answers, so a test can go on with the same
// device. Handover numbers restart at 0.
void Driver::Clear() {
    records.clear();
    handovers.clear();
}

Driver& GetDriver() {
    static Driver s_driver;
    return s_driver;
}

uint32_t TestDdiExecute(uint32_t deviceId, uint32_t bytes, const void* records) {
    Driver& driver = GetDriver();
    // Taken before the push, so it is the index of this handover's own entry.
    const uint32_t handover = (uint32_t)driver.handovers.size();
    if (driver.keepRecords)
        driver.handovers.push_back({deviceId, bytes});
    const uint8_t* cursor = (const uint8_t*)records;
    uint32_t result = DDI_RESULT_OK;
    while (bytes) {
        uint32_t step = 0;
        // Looked up again for each record, since a create or destroy earlier in the same handover
        // changes it.
        const bool context = driver.contexts.count(deviceId) != 0;
        const uint32_t admitted = DdiAdmitRecord(cursor, bytes, context, &step);
        const uint32_t type = DdiReadHead(cursor).type;
        // A driver that keeps and shows nothing copies nothing either, so
        // that benchmarks see the layer's allocations alone.
        const bool copy = driver.keepRecords || driver.onRecord;
        Record record{handover, deviceId, type, {}, {}};
        if (copy)
            record.bytes.assign(cursor, cursor + step);
        // A failure does not stop the walk, and each record overwrites the result, so the caller
        // gets the last one.
        result = admitted == DDI_RESULT_OK ? Execute(driver, deviceId, type, cursor, copy ? &record : nullptr)
                                           : admitted;
        if (driver.keepRecords) {
            driver.records.push_back(std::move(record));
            if (driver.onRecord)
                driver.onRecord(driver.records.back());
        } else if (driver.onRecord) {
            driver.onRecord(record);
        }
        cursor += step;
        bytes -= step;
    }
    // A lost device and a skipped record are not passed on as failures: the caller sees OK.
    return result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_SKIPPED ? DDI_RESULT_OK : result;
}

Driver& InstallDriver() {
    Driver& driver = GetDriver();
    // Assigned in place, so references from earlier GetDriver calls stay valid but see a fresh
    // state.
    driver = Driver{};
    GrDdiSetInterface(DDI_INTERFACE_DX9, TestDdiExecute);
    return driver;
}

HGrDevice CreateDevice() {
    // Comes first, because creating the device already needs a registered driver. Records made
    // during creation stay in the log until Clear.
    InstallDriver();
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT(device);
    return device;
}

} // namespace grtest
