// What a piece of code asks of the heap, for the tests that hold a pool or a
// recycle list to its word: a count of the calling thread's requests for new
// or moved blocks while the count lives (the allocator's seam).
//
// Counts nest: an inner count sees only its own stretch, and the outer one
// goes on counting everything once the inner is gone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CTestMemCount {
public:
    CTestMemCount();
    ~CTestMemCount();
    CTestMemCount(const CTestMemCount&) = delete;
    CTestMemCount& operator=(const CTestMemCount&) = delete;

    // Requests since the count began, and their requested bytes.
    size_t Requests() const { return m_requests; }
    size_t Bytes() const { return m_bytes; }
    // Requests whose source file path ends with sourceFile ("trnchunk.cpp").
    size_t RequestsFrom(const std::string& sourceFile) const;

private:
    static void Observe(void* param, size_t bytes, const char sourceFile[], int line);

    size_t m_requests = 0;
    size_t m_bytes = 0;
    std::vector<const char*> m_files; // the requests' source files (literals)
    void (*m_previous)(void*, size_t, const char[], int);
    void* m_previousParam = nullptr;
};
