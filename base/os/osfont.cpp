// The plain windows' fonts through FreeType.

#include "base/os/osfontint.h"

#include "base/os/osfont.h"

#include "base/os/core/err.h"
#include "base/os/fileint.h"
#include "base/os/core/mem.h"
#include "base/os/core/osstr.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include <cstdlib>
#include <cstring>

// One FreeType face fixed at one size, with its line metrics in whole pixels. The font owns the
// face and holds one count on the shared library. The face has a single glyph slot, so each glyph
// loaded replaces the one before it.
struct OsFontRec {
    FT_Face face;
    bool embolden; // a regular face drawn bold
    bool underline;
    int ascent;
    int lineHeight;
};

namespace {

// ---------------------------------------------------------------------------
// The font files

// Where the usual font packages put DejaVu Sans (Debian and Ubuntu, Arch,
// Fedora), then a local install.
const char* const s_regularFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
    nullptr,
};
// Ends with null like the regular list. The first entry also supplies the file name that ISearch
// looks for in the font folders.
const char* const s_boldFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
    "/usr/local/share/fonts/DejaVuSans-Bold.ttf",
    nullptr,
};

// Null folders select the user's and the system's font folders from the environment.
constexpr IOsFontSearch s_defaultSearch = {s_regularFiles, s_boldFiles, nullptr};
IOsFontSearch s_search = s_defaultSearch;

constexpr unsigned FONT_PATH_BYTES = OS_SYSTEM_PATH_BYTES;

// What a search found, kept for the process: searching the folders walks
// whole trees.
struct FoundFile {
    // Set once a search has run, even if it found nothing, so a failed search is not repeated
    // either; path counts only when found is set.
    bool searched;
    bool found;
    char path[FONT_PATH_BYTES];
};
FoundFile s_regular;
FoundFile s_bold;

const char* IFileName(const char path[]) {
    const char* const slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool IIsFile(const char path[]) {
    char16_t wide[OS_MAX_PATH];
    // The path functions take UTF-16 paths; a name that cannot be converted counts as no file.
    if (!IOsPathFromSystem(wide, OS_MAX_PATH, path))
        return false;
    return PathIsFile(wide);
}

// The folders searched when no fixed file exists: the user's own fonts, then
// each XDG data folder's.
void IAddDefaultFolders(TArray<TArray<char>>* folders) {
    auto add = [folders](const char root[], size_t rootBytes, const char leaf[]) {
        // Empty and relative roots are skipped, so an empty entry in XDG_DATA_DIRS adds no folder.
        if (!rootBytes || root[0] != '/')
            return;
        TArray<char> folder;
        // The root goes in without a terminator, since it may be a piece of a longer list; the
        // leaf brings the one that ends the whole path.
        folder.AddRange(root, (uint32_t)rootBytes);
        folder.AddRange(leaf, StrLenA(leaf) + 1);
        folders->Add(std::move(folder));
    };
    const char* const dataHome = getenv("XDG_DATA_HOME");
    const char* const home = getenv("HOME");
    // A relative XDG_DATA_HOME is treated as unset and gives way to the folder under HOME.
    if (dataHome && dataHome[0] == '/')
        add(dataHome, strlen(dataHome), "/fonts");
    else if (home)
        add(home, strlen(home), "/.local/share/fonts");
    if (home)
        add(home, strlen(home), "/.fonts");
    const char* dirs = getenv("XDG_DATA_DIRS");
    if (!dirs || !dirs[0])
        dirs = "/usr/local/share:/usr/share";
    // Cuts the list at its colons: "/a:/b" adds "/a/fonts" and then "/b/fonts". The colon is
    // stepped over only when there is one, so the last entry leaves dirs on the terminator and
    // ends the loop.
    while (*dirs) {
        const char* const colon = strchr(dirs, ':');
        const size_t bytes = colon ? (size_t)(colon - dirs) : strlen(dirs);
        add(dirs, bytes, "/fonts");
        dirs += bytes + (colon ? 1 : 0);
    }
}

void IGetFolders(TArray<TArray<char>>* folders) {
    if (!s_search.folders) {
        IAddDefaultFolders(folders);
        return;
    }
    for (const char* const* folder = s_search.folders; *folder; ++folder) {
        TArray<char> copy;
        copy.AddRange(*folder, StrLenA(*folder) + 1);
        folders->Add(std::move(copy));
    }
}

// The first in path order of the files named name (a pattern) below the
// folders, so that the choice does not depend on the order of the folders'
// entries.
bool ISearchFolders(const TArray<TArray<char>>& folders, const char16_t name[], char path[]) {
    // The order of the folders decides first: path order only chooses among the matches below one
    // folder, and a later folder is reached only when the earlier ones gave nothing usable.
    for (const TArray<char>& folder : folders) {
        char16_t pattern[OS_MAX_PATH];
        if (!IOsPathFromSystem(pattern, OS_MAX_PATH, folder.Data()))
            continue;
        const unsigned length = StrLen(pattern);
        // Counts the separator and leaves room for the terminator; a folder too long for the
        // buffer is passed over.
        if (length + 1 + StrLen(name) >= OS_MAX_PATH)
            continue;
        pattern[length] = u'\\';
        StrCopy(pattern + length + 1, name, OS_MAX_PATH - length - 1);

        TArray<PathFoundFile> found;
        PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
        const PathFoundFile* best = nullptr;
        for (const PathFoundFile& file : found) {
            // best points into found, which must not change until its path has been copied out.
            if (!best || StrCmp(file.path, best->path) < 0)
                best = &file;
        }
        if (best && IOsPathToSystem(path, FONT_PATH_BYTES, best->path))
            return true;
    }
    return false;
}

// Tries the fixed files, then the preferred file name below the font folders, then, for a regular
// face only, any TrueType file there. Each step runs only when the one before found nothing, so
// the folder trees are not walked when a fixed file exists. path is filled only when the result is
// true.
bool ISearch(bool bold, char path[]) {
    const char* const* const files = bold ? s_search.boldFiles : s_search.regularFiles;
    for (const char* const* file = files; file && *file; ++file) {
        if (IIsFile(*file) && StrLenA(*file) < FONT_PATH_BYTES) {
            StrCopyA(path, *file, FONT_PATH_BYTES);
            return true;
        }
    }
    TArray<TArray<char>> folders;
    IGetFolders(&folders);
    // The preferred face by its file name wherever it was installed (the
    // fixed lists name one face in several places).
    if (files && files[0]) {
        char16_t name[PATH_PART_CHARS];
        StrToWide(name, IFileName(files[0]), PATH_PART_CHARS);
        if (ISearchFolders(folders, name, path))
            return true;
    }
    // A regular face of any kind beats no text at all; a bold one is drawn
    // from the regular face instead.
    return !bold && ISearchFolders(folders, u"*.ttf", path);
}

// ---------------------------------------------------------------------------
// FreeType

// FreeType allocates through the program's allocator, like everything else.
void* IFtAlloc(FT_Memory, long bytes) {
    return MemAlloc((size_t)bytes, 0, __FILE__, __LINE__);
}

void IFtFree(FT_Memory, void* block) {
    MemFree(block);
}

// FreeType also passes the old size, which MemRealloc is not given.
void* IFtRealloc(FT_Memory, long, long bytes, void* block) {
    return MemRealloc(block, (size_t)bytes, 0, __FILE__, __LINE__);
}

// Static because the library keeps a pointer to this record and uses it until FT_Done_Library.
FT_MemoryRec_ s_memory = {nullptr, IFtAlloc, IFtFree, IFtRealloc};
FT_Library s_library;
// The fonts that hold the library, including one still being made. The library exists while this
// is above zero.
unsigned s_fontCount;

// Starts FreeType for the first font and counts one more user. Each success must be paired with
// one ILibraryRelease; a failure counts nothing.
bool ILibraryAcquire() {
    if (!s_library) {
        const FT_Error error = FT_New_Library(&s_memory, &s_library);
        if (error) {
            LogPrintA(2, "FT_New_Library failed %d", error);
            s_library = nullptr;
            return false;
        }
        // FT_New_Library gives a library without any modules; without this step it has no font
        // drivers or renderers and could open no face.
        FT_Add_Default_Modules(s_library);
    }
    ++s_fontCount;
    return true;
}

void ILibraryRelease() {
    ASSERT(s_fontCount);
    if (--s_fontCount)
        return;
    FT_Done_Library(s_library);
    s_library = nullptr;
}

// Whole pixels of a 26.6 value, rounded up.
int ICeil(FT_Pos value) {
    // 26.6 means 64 units to a pixel: 64 gives (64 + 63) >> 6 = 1, and 65 gives 128 >> 6 = 2.
    return (int)((value + 63) >> 6);
}

// Rounds a 26.6 value to the nearest whole pixel, halves upwards: 96 (1.5) gives 128 >> 6 = 2, and
// -96 gives -64 >> 6 = -1.
int IRound(FT_Pos value) {
    return (int)((value + 32) >> 6);
}

// Sizes the face by the sign of height. At -16 the em square is 16 pixels high; at 16 the ascent
// and descent together are, which makes the letters smaller. The width stays 0 in the request, so
// it scales with the height.
bool ISetHeight(FT_Face face, int height) {
    FT_Size_RequestRec request = {};
    // Negative: the em square (a character height); positive: the cell,
    // ascent plus descent.
    request.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    const long magnitude = height < 0 ? -(long)height : (long)height;
    // The request is in 26.6 units, hence 64 to the pixel.
    request.height = magnitude * 64;
    return !FT_Request_Size(face, &request);
}

// Loads a character's glyph into the face's slot, bold when asked.
bool ILoadGlyph(OsFontRec* font, uint32_t codepoint) {
    // A character the font lacks is no failure: FreeType loads the font's missing-glyph picture
    // instead.
    if (FT_Load_Char(font->face, codepoint, FT_LOAD_DEFAULT))
        return false;
    // Emboldening also widens the advance. Measuring and drawing both load through here, so they
    // agree on the glyph.
    if (font->embolden)
        FT_GlyphSlot_Embolden(font->face->glyph);
    return true;
}

// Mixes src over dst, with 127 added to round to nearest. Coverage 0 gives dst and 255 gives src
// exactly; dst 200, src 0 and coverage 128 give (200 * 127 + 127) / 255 = 100.
uint8_t IBlend(uint8_t dst, uint8_t src, unsigned coverage) {
    return (uint8_t)((dst * (255 - coverage) + src * coverage + 127) / 255);
}

void IBlendPixel(const IOsFontTarget& target, int x, int y, OsWindowColor color, unsigned coverage) {
    if (!coverage)
        return;
    // Three bytes a pixel in the order blue, green, red, with no padding between rows: in a bitmap
    // 10 wide, x 2 and y 1 start at byte 36. There is no bounds check here, so callers must pass
    // only points inside IClip's rectangle.
    uint8_t* const pixel = target.pixels + ((size_t)y * target.width + (size_t)x) * 3;
    pixel[0] = IBlend(pixel[0], color.blue, coverage);
    pixel[1] = IBlend(pixel[1], color.green, coverage);
    pixel[2] = IBlend(pixel[2], color.red, coverage);
}

// The clip rectangle limited to the bitmap.
OsWindowRect IClip(const IOsFontTarget& target) {
    // right and bottom are exclusive. A clip wholly outside the bitmap comes out empty or
    // reversed, and then no pixel passes the callers' tests.
    OsWindowRect clip = target.clip;
    if (clip.left < 0)
        clip.left = 0;
    if (clip.top < 0)
        clip.top = 0;
    if (clip.right > (int32_t)target.width)
        clip.right = (int32_t)target.width;
    if (clip.bottom > (int32_t)target.height)
        clip.bottom = (int32_t)target.height;
    return clip;
}

} // namespace

// ---------------------------------------------------------------------------
// Font files

bool IOsFontFindFile(bool bold, char path[], unsigned bytes) {
    ASSERT(path);
    FoundFile& found = bold ? s_bold : s_regular;
    if (!found.searched) {
        // Marked before the result is known, so a missing font is searched for and logged once,
        // not at every call.
        found.searched = true;
        found.found = ISearch(bold, found.path);
        if (!found.found && !bold)
            LogPrintA(2, "No font file for the plain windows: install the DejaVu fonts (fonts-dejavu-core)");
    }
    // A path that does not fit the caller's buffer counts as not found, and the buffer stays
    // untouched.
    if (!found.found || StrLenA(found.path) >= bytes)
        return false;
    StrCopyA(path, found.path, bytes);
    return true;
}

bool OsWindowCanDrawText() {
    char path[FONT_PATH_BYTES];
    return IOsFontFindFile(false, path, sizeof(path));
}

void IOsFontSetSearch(const IOsFontSearch* search) {
    // Only the struct is copied: the lists it points to must outlive their use as the current
    // search.
    s_search = search ? *search : s_defaultSearch;
    // Drops the cached results so that the next lookup uses the new lists. Fonts already made keep
    // their faces.
    s_regular.searched = false;
    s_bold.searched = false;
}

// ---------------------------------------------------------------------------
// Fonts

OsFontRec* IOsFontCreate(int height, bool bold, bool underline) {
    if (!height) {
        LogPrintA(2, "A font of height 0 was asked for");
        return nullptr;
    }
    char path[FONT_PATH_BYTES];
    bool embolden = false;
    // A bold font without a bold file uses the regular one and is thickened glyph by glyph; a bold
    // file that was found is drawn as it is.
    if (!bold || !IOsFontFindFile(true, path, sizeof(path))) {
        if (!IOsFontFindFile(false, path, sizeof(path)))
            return nullptr;
        embolden = bold;
    }
    if (!ILibraryAcquire())
        return nullptr;
    FT_Face face = nullptr;
    FT_Error error = FT_New_Face(s_library, path, 0, &face);
    // Not a FreeType code, only a mark that the size was refused, so that both failures share the
    // cleanup below.
    if (!error && !ISetHeight(face, height))
        error = -1;
    if (error) {
        LogPrintA(2, "Cannot use the font %s at height %d (FreeType error %d)", path, height, error);
        // The face goes before the library's count is given back, since that may shut the library
        // down.
        if (face)
            FT_Done_Face(face);
        ILibraryRelease();
        return nullptr;
    }
    OsFontRec* const font = (OsFontRec*)MEM_ALLOC_ZERO(sizeof(OsFontRec));
    font->face = face;
    font->embolden = embolden;
    font->underline = underline;
    // Both parts are rounded up on their own so that neither is cut off. The descender is negative
    // below the baseline: an ascender of 1188 and a descender of -302 give 19 + 5 = 24 pixels.
    font->ascent = ICeil(face->size->metrics.ascender);
    font->lineHeight = font->ascent + ICeil(-face->size->metrics.descender);
    return font;
}

void IOsFontDestroy(OsFontRec* font) {
    if (!font)
        return;
    // The face must be closed while the library still lives, and the release below may end it if
    // this was the last font.
    FT_Done_Face(font->face);
    MemFree(font);
    ILibraryRelease();
}

int IOsFontGetAdvance(OsFontRec* font, uint32_t codepoint) {
    ASSERT(font);
    // Control characters take no room and draw nothing.
    if (codepoint < 0x20 || !ILoadGlyph(font, codepoint))
        return 0;
    return IRound(font->face->glyph->advance.x);
}

int IOsFontGetAscent(const OsFontRec* font) {
    ASSERT(font);
    return font->ascent;
}

int IOsFontGetLineHeight(const OsFontRec* font) {
    ASSERT(font);
    return font->lineHeight;
}

namespace {

// Renders a character's glyph with its origin at x on the baseline and
// hands every covered pixel inside clip, with its coverage 1..255, to put.
template <typename TPut>
void IForGlyphPixels(OsFontRec* font, uint32_t codepoint, const OsWindowRect& clip, int x, int baseline,
                     TPut put) {
    if (codepoint < 0x20 || !ILoadGlyph(font, codepoint))
        return;
    FT_GlyphSlot const slot = font->face->glyph;
    // Turns the outline in the slot into a bitmap; left, top and size are read only after this.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Outline faces render to grey levels; colour and mono strikes are not
    // drawn.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0 || !bitmap.buffer)
        return;
    // bitmap_top counts upwards from the baseline while rows count downwards: baseline 20 and
    // bitmap_top 12 put the first row at y 8. The sums are 64-bit so that a far-off x or baseline
    // cannot overflow before clipping.
    const int64_t left = (int64_t)x + slot->bitmap_left;
    const int64_t top = (int64_t)baseline - slot->bitmap_top;
    // The highest grey value, which stands for full coverage. With 256 greys coverage is the
    // source byte itself; with 5 greys a value of 2 gives 2 * 255 / 4 = 127.
    const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int64_t y = top + row;
        if (y < clip.top || y >= clip.bottom)
            continue;
        const uint8_t* const source = bitmap.buffer + (size_t)row * (size_t)bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int64_t px = left + column;
            if (px < clip.left || px >= clip.right)
                continue;
            const unsigned coverage = (unsigned)source[column] * 255 / levels;
            if (coverage)
                put((int)px, (int)y, coverage > 255 ? 255 : coverage);
        }
    }
}

} // namespace

void IOsFontDrawGlyph(OsFontRec* font, uint32_t codepoint, const IOsFontTarget& target, int x, int baseline,
                      OsWindowColor color) {
    ASSERT(font);
    // IClip keeps every pixel handed over inside the bitmap, as IBlendPixel requires.
    IForGlyphPixels(font, codepoint, IClip(target), x, baseline,
                    [&](int px, int py, unsigned coverage) { IBlendPixel(target, px, py, color, coverage); });
}

void IOsFontDrawUnderline(const OsFontRec* font, const IOsFontTarget& target, int x, int right, int baseline,
                          OsWindowColor color) {
    ASSERT(font);
    if (!font->underline)
        return;
    const FT_Face face = font->face;
    // Font units to pixels; the position is negative below the baseline.
    const int position = IRound(FT_MulFix(face->underline_position, face->size->metrics.y_scale));
    int thickness = IRound(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale));
    // A thin line in a small font can round to 0 and would vanish.
    if (thickness < 1)
        thickness = 1;
    const OsWindowRect clip = IClip(target);
    // Subtracting the negative position moves down, and half the thickness centres the line there:
    // baseline 20, position -2 and thickness 3 fill rows 21 to 23.
    const int top = baseline - position - thickness / 2;
    for (int y = top; y < top + thickness; ++y) {
        if (y < clip.top || y >= clip.bottom)
            continue;
        for (int px = x; px < right; ++px) {
            if (px >= clip.left && px < clip.right)
                IBlendPixel(target, px, y, color, 255);
        }
    }
}

// ---------------------------------------------------------------------------
// Text into 32-bit bitmaps

bool OsFontDrawText(const char16_t text[], int lineHeight, uint32_t pixels[], unsigned width, unsigned height,
                    int x, int top) {
    ASSERT(text && pixels);
    ASSERT(lineHeight > 0);
    OsFontRec* const font = IOsFontCreate(lineHeight, false, false);
    if (!font)
        return false;
    // Covers exactly the bitmap, which keeps the pixel index below in range.
    const OsWindowRect clip = {0, 0, (int32_t)width, (int32_t)height};
    const int baseline = top + font->ascent;
    int pen = x;
    for (const char16_t* next = text; *next; ++next) {
        uint32_t codepoint = *next;
        // A surrogate pair is one character; a lone half draws nothing.
        if (codepoint >= 0xD800 && codepoint < 0xDC00 && next[1] >= 0xDC00 && next[1] < 0xE000) {
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. Looking at next[1] stays within the text, as it is at worst the terminator.
            codepoint = 0x10000 + ((codepoint - 0xD800) << 10) + (uint32_t)(next[1] - 0xDC00);
            ++next;
        } else if (codepoint >= 0xD800 && codepoint < 0xE000) {
            continue;
        }
        IForGlyphPixels(font, codepoint, clip, pen, baseline, [&](int px, int py, unsigned coverage) {
            uint32_t& pixel = pixels[(size_t)py * width + (size_t)px];
            // The stronger coverage wins where glyphs overlap, so a faint edge does not thin out
            // its neighbour; a pixel already at least as opaque keeps its colour.
            if (coverage > pixel >> 24)
                pixel = coverage << 24 | 0xFFFFFFu;
        });
        // Loads the glyph into the slot again, so it comes after the drawing is done.
        pen += IOsFontGetAdvance(font, codepoint);
    }
    IOsFontDestroy(font);
    return true;
}
