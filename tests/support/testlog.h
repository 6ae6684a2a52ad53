// The log's messages as a test sees them: a capture collects what is logged
// while it lives, with each message's severity, its text narrowed to UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LogQueueReader;

class CTestLogCapture {
public:
    CTestLogCapture();
    ~CTestLogCapture();
    CTestLogCapture(const CTestLogCapture&) = delete;
    CTestLogCapture& operator=(const CTestLogCapture&) = delete;

    // Everything logged since the capture began, each message a line ended
    // by "\n".
    std::string Text();
    // The messages logged since the last call (or the capture's start), as
    // severity and text.
    std::vector<std::pair<int, std::string>> TakeLines();
    // The same without the severities.
    std::vector<std::string> TakeTexts();
    // The same as one text, each message a line ended by "\n".
    std::string TakeText();
    // Messages since the capture began that contain piece.
    size_t CountLines(const std::string& piece);

private:
    void Collect();

    LogQueueReader* m_reader;
    std::vector<std::pair<int, std::string>> m_lines;
    size_t m_taken = 0;
};
