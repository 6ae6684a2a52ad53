// Names for the cases of parameterized tests, made of the cases' own texts.
#pragma once

#include <string>

// A parameterized test's name made of any text (a call, an assertion's
// condition): its letters and digits, each run of anything else one '_'.
inline std::string TestParamName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}
