// Desktop entries: the text of the ".desktop" files that stand for menu
// entries, launchers and web links.

#include "base/os/install/instactionint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

namespace {

void IAppend(TArray<char>* entry, const char text[]) {
    entry->AddRange(text, StrLenA(text));
}

// The version of the desktop entry format the entries follow.
constexpr char INSTALL_DESKTOP_HEADER[] = "[Desktop Entry]\nVersion=1.4\n";

} // namespace

bool IInstallDesktopAppendString(TArray<char>* entry, const char text[]) {
    ASSERT(entry);
    ASSERT(text);
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '\\':
            IAppend(entry, "\\\\");
            break;
        case '\n':
            IAppend(entry, "\\n");
            break;
        case '\t':
            IAppend(entry, "\\t");
            break;
        case '\r':
            IAppend(entry, "\\r");
            break;
        default:
            if ((unsigned char)*p < 0x20 || *p == 0x7F)
                return false;
            entry->Add(*p);
            break;
        }
    }
    return true;
}

bool IInstallDesktopAppendArgument(TArray<char>* entry, const char argument[]) {
    ASSERT(entry);
    ASSERT(argument);
    // The quoting comes first; reading undoes the string escapes first.
    TArray<char> quoted;
    quoted.Add('"');
    for (const char* p = argument; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\')
            quoted.Add('\\');
        else if (*p == '%')
            quoted.Add('%'); // a field code would take its place
        quoted.Add(*p);
    }
    quoted.Add('"');
    quoted.Add(0);
    return IInstallDesktopAppendString(entry, quoted.Data());
}

bool IInstallDesktopMakeApplication(TArray<char>* entry, const char name[], const char program[],
                                    bool uninstall) {
    ASSERT(entry);
    ASSERT(name && name[0]);
    ASSERT(program);
    // The game finds its data beside the program.
    const char* const slash = StrRChrA(program, '/');
    ASSERT(slash);
    TArray<char> folder;
    folder.AddRange(program, slash == program ? 1u : (uint32_t)(slash - program));
    folder.Add(0);

    entry->Clear();
    IAppend(entry, INSTALL_DESKTOP_HEADER);
    IAppend(entry, "Type=Application\nName=");
    bool ok = IInstallDesktopAppendString(entry, name);
    IAppend(entry, "\nExec=");
    ok = ok && IInstallDesktopAppendArgument(entry, program);
    IAppend(entry, "\nPath=");
    ok = ok && IInstallDesktopAppendString(entry, folder.Data());
    IAppend(entry, "\nTerminal=false\nCategories=Game;RolePlaying;\n");
    if (uninstall) {
        IAppend(entry, "Actions=Uninstall;\n\n[Desktop Action Uninstall]\nName=Uninstall\nExec=");
        ok = ok && IInstallDesktopAppendArgument(entry, program);
        IAppend(entry, " -uninstall\n");
    }
    return ok;
}

bool IInstallDesktopMakeLink(TArray<char>* entry, const char name[], const char url[]) {
    ASSERT(entry);
    ASSERT(name && name[0]);
    ASSERT(url && url[0]);
    entry->Clear();
    IAppend(entry, INSTALL_DESKTOP_HEADER);
    IAppend(entry, "Type=Link\nName=");
    bool ok = IInstallDesktopAppendString(entry, name);
    IAppend(entry, "\nURL=");
    ok = ok && IInstallDesktopAppendString(entry, url);
    IAppend(entry, "\n");
    return ok;
}
