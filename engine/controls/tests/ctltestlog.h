// What the list tests share: the trace their classes write as they are
// called, a literal coded text and a plain view of a control's text.
#pragma once

#include "engine/text/text.h"

#include <string>
#include <vector>

namespace ctltest {

// The calls the tests' classes saw, in order; TakeLog empties it.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> s_log;
    return s_log;
}

inline std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    log.swap(Log());
    return log;
}

// A literal coded text: built in, decoded inside the call.
inline const char16_t* Coded(const char16_t text[]) {
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0);
}

// The text's units as bytes: the tests' texts are ASCII.
inline std::string Narrow(const char16_t text[]) {
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

} // namespace ctltest
