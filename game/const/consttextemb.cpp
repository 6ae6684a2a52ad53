// The embedded texts: what the program shows before its string files can
// be read (installing, patching, crash reports, the network diagnosis).

#include "game/const/constint.h"
#include "game/const/consttext.h"

#include "base/os/core/err.h"
#include "base/os/ossysteminfo.h"
#include "base/rtl/core/memprim.h"

namespace {

// Only the English texts are written so far: a language without its own
// text shows the English one.
constexpr ConstTextEmb s_textEmb[TEXTEMBS] = {
    {0, {"Kestrune is currently installed at this location:"}},
    {1, {"What would you like to do?"}},
    {2, {"Internet Cafe Setup"}},
    {3, {"> Run Kestrune from its current location"}},
    {4, {"> Reinstall Kestrune to its current location"}},
    {5, {"> Uninstall Kestrune"}},
    {6, {"> Patch Kestrune"}},
    {7, {"Repairing data archive..."}},
    {8,
     {"Unable To Connect\n\nKestrune could not connect to the Quillbex servers. Please check your internet "
      "connection and firewall settings, then try again."}},
    {9,
     {"Unable To Install\n\nKestrune could not be installed. Please check that the folder can be written and "
      "that the disk has enough free space, then try again."}},
    {10,
     {"Unable To Open Archive File\n\nKestrune could not open its data archive \"%S\". Please check that the "
      "file is not in use by another program and can be written, then try again."}},
    {11,
     {"Already Running\n\nKestrune is already running on this computer. Please close the other copy before "
      "starting a new one."}},
    {12, {"Change..."}},
    {13, {"OK"}},
    {14, {"Connecting to Quillbex"}},
    {15, {"Connecting to Quillbex..."}},
    {16, {"Downloading..."}},
    {17, {"Downloading %u.%uMB (%uKB/sec)"}},
    {18, {"Downloading %uKB (%uKB/sec)"}},
    {19, {"Decompressing"}},
    {20, {"Loading"}},
    {21, {"Download failed!"}},
    {22, {"%u file remaining"}},
    {23, {"%u files remaining"}},
    {24, {"Installing data archive..."}},
    {25, {"Please insert disc %u."}},
    {26, {"Disable virus scanner if you experience installation issues."}},
    {27, {"Kestrune"}},
    {28, {"&Location"}},
    {29, {"&Folders"}},
    {30, {"Select installation folder"}},
    {31, {"Invalid folder name"}},
    {32, {"Error: unable to create folder."}},
    {33, {"OK"}},
    {34, {"Cancel"}},
    {35, {"C:\\Program Files"}},
    {36, {"Kestrune Web Site"}},
    {37, {"Kestrune Support Web Site"}},
    {38, {"https://www.kestrune.example/"}},
    {39, {"https://support.kestrune.example/"}},
    {40,
     {"Kestrune needs %u MB of free space; the chosen disk has only %u MB free. Please choose another "
      "folder."}},
    {41, {"Uninstall Successful"}},
    {42, {"&Send report to Quillbex"}},
    {43, {"Don't send"}},
    {44,
     {"Kestrune has met a serious error and cannot go on. You can help prevent this error in the future by "
      "reporting it to Quillbex: please press the send button."}},
    {45,
     {"Your help in tracking this error is greatly appreciated; your email address will be used only in "
      "relation to this error report."}},
    {46, {"&Please enter any notes you think might be helpful to solving this problem."}},
    {47, {"&Include email reply address"}},
    {48, {"Your error log has been sent to Quillbex. Your help is appreciated!"}},
    {49, {"An error prevented your email from being sent to Quillbex!"}},
    {50, {"Cancel send:%u"}},
    {51, {"Sho&w details >>"}},
    {52, {"Kestrune"}},
    {53, {"Yes"}},
    {54, {"No"}},
    {55, {"OK"}},
    {56, {"Do you want to continue?"}},
    {57,
     {"Your video card is not supported by Kestrune. Please check the game's system requirements and update "
      "your video driver."}},
    {58,
     {"The graphics driver met an error it cannot recover from. Please update your video driver and restart "
      "Kestrune."}},
    {59,
     {"Kestrune could not initialise 3D output. Please check that your video driver supports 3D "
      "acceleration."}},
    {60, {"Kestrune could not restore your previous video settings. The default settings are used instead."}},
    {61, {"Gathering adapter settings"}},
    {62, {"Detecting network connections"}},
    {63, {"Discovering external address"}},
    {64, {"Checking server connectivity"}},
    {65, {"Tracing network routes"}},
    {66, {"Running DirectX diagnostic"}},
    {67, {"Testing"}},
    {68, {"Complete"}},
    {69, {"&Cancel"}},
    {70, {"Canceling"}},
    {71, {"&View results"}},
};

// The one language of each code page class whose texts it shows, besides
// the Western class's four.
struct ClassLanguage {
    unsigned codePageClass;
    unsigned language;
};

// Pairs that must match as a whole. The Western class appears once for each of its four languages,
// and English needs no row because it is the answer when nothing matches.
constexpr ClassLanguage s_classLanguages[] = {
    {OS_CODE_PAGE_CLASS_KOREAN, OS_LANGUAGE_KOREAN},
    {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_FRENCH},
    {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_GERMAN},
    {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_ITALIAN},
    {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_SPANISH},
    {OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL, OS_LANGUAGE_CHINESE_TRADITIONAL},
    {OS_CODE_PAGE_CLASS_CHINESE_SIMPLIFIED, OS_LANGUAGE_CHINESE_SIMPLIFIED},
    {OS_CODE_PAGE_CLASS_JAPANESE, OS_LANGUAGE_JAPANESE},
    {OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN, OS_LANGUAGE_POLISH},
    {OS_CODE_PAGE_CLASS_CYRILLIC, OS_LANGUAGE_RUSSIAN},
};

// The record's columns follow the platform's language numbers.
static_assert(OS_LANGUAGES == CONST_TEXT_EMB_LANGUAGES);
// A language number is used directly as a column of the record, so renumbering the platform's
// languages would show texts in the wrong language. These checks pin the count, the first two
// columns and the last.
static_assert(OS_LANGUAGE_ENGLISH == 0 && OS_LANGUAGE_KOREAN == 1 && OS_LANGUAGE_RUSSIAN == 10);

} // namespace

// Answers the user's language only if the table lists it together with this code page class.
// German with the Western class gives German; Polish with the Western class gives English, as does
// Korean with any class but its own.
unsigned IConstTextEmbLanguage(unsigned codePageClass, unsigned userLanguage) {
    for (const ClassLanguage& entry : s_classLanguages) {
        // Matching on the language alone would choose texts whose characters the system's code
        // page may be unable to show.
        if (entry.codePageClass == codePageClass && entry.language == userLanguage)
            return userLanguage;
    }
    // Also catches languages and classes that the table doesn't know, so an unlisted number from
    // the system never becomes a column index.
    return OS_LANGUAGE_ENGLISH;
}

// Finds the record by position, which is why the rows must stay in id order. The array has a fixed
// length, so a row left out at the end would compile and leave a record with no text at all, not
// even English.
const ConstTextEmb* IConstTextEmbGetRecord(uint32_t textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    return &s_textEmb[textEmb];
}

// Chooses the column anew on each call from the system's code page and the user's language, then
// falls back to English if that column is empty. The result points into constant data, so it stays
// valid and must not be freed. Some texts are format strings that the caller has to fill in:
// record 17 takes three unsigned numbers, and record 10 takes a string.
const char* ConstTextEmbGet(uint32_t textEmb) {
    const ConstTextEmb* const record = IConstTextEmbGetRecord(textEmb);
    // The two settings can disagree, for instance when a user picks a language on a system set up
    // for another code page, so both are passed on together.
    const unsigned language = IConstTextEmbLanguage(OsGetCodePageClass(), OsGetUserLanguage());
    const char* const text = record->text[language];
    // Columns that a row doesn't initialise are null, so a translation can be added to one record
    // without touching the rest. The fallback itself isn't tested, which means every record must
    // have its English text.
    return text ? text : record->text[OS_LANGUAGE_ENGLISH];
}
