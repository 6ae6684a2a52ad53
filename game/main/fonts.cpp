// The interface's fonts. The application shell will own the full font
// table (a font per index, set and scale step); until then every index
// borrows font 0, the body font.

#include "game/main/fonts.h"

#include "engine/frame/frtext.h"

#include "base/rtl/file.h"

namespace {

// The body font: DejaVu Sans in a 14 x 16 cell, in three range files of
// the archive (see data/CMakeLists.txt).
constexpr uint32_t BODY_CELL_WIDTH = 14;
constexpr uint32_t BODY_CELL_HEIGHT = 16;
constexpr FileId BODY_FILE_FIRST = 0x750000;
constexpr FrameFontRange BODY_RANGES[] = {{0x21, 0x7F}, {0xA1, 0xFF}, {0x100, 0x17F}};
constexpr uint32_t BODY_FILES = sizeof(BODY_RANGES) / sizeof(BODY_RANGES[0]);

// Style 0, the body text: font 0 in opaque white.
constexpr uint32_t STYLE_BODY = 0;
constexpr uint32_t STYLE_BODY_COLOR = 0xFFFFFFFF;

} // namespace

void GameRegisterFonts() {
    char16_t paths[BODY_FILES][FILE_ID_PATH_CHARS];
    const char16_t* names[BODY_FILES];
    for (uint32_t file = 0; file < BODY_FILES; ++file) {
        FileMakeIdPath(paths[file], FILE_ID_PATH_CHARS, BODY_FILE_FIRST + file);
        names[file] = paths[file];
    }
    // The registry copies the names.
    FrameFontRegister(0, 0, 0, 0, {BODY_CELL_WIDTH, BODY_CELL_HEIGHT}, BODY_FILES, names, BODY_RANGES);
    FrameTextStyleDefine(STYLE_BODY, 0, 0, STYLE_BODY_COLOR, u"body");
}
