// Writes the seed corpus of the archive fuzz target: small archives made by
// the engine, in the states its open must handle.
//
//   exearchive_fuzz_seed <folder>

#include "base/rtl/exe/tests/archivetestutil.h"

#include <cstdio>
#include <string>

namespace {

bool WriteSeed(const std::string& folder, const char name[], const ArchiveBytes& image) {
    const std::string path = folder + "/seed-" + name;
    FILE* const file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(image.data(), 1, image.size(), file) == image.size();
    return fclose(file) == 0 && written;
}

// A few files: compressed and raw, several streams, an empty stream, links.
void AddFiles(CArchiveFakeIo* io) {
    ArchiveWriteContent(io, 1, 0, ArchivePattern(900, 1, true));
    ArchiveWriteContent(io, 1, 2, ArchivePattern(60, 2, false));
    ArchiveWriteContent(io, 1, 5, {});
    ArchiveWriteContent(io, 2, 0, ArchivePattern(200, 3, false));
    ExeArchiveLink(io->m_engine, 3, 1);
    ArchiveWriteContent(io, 70000, 0, ArchivePattern(1500, 4, true));
    io->CompleteAll();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: exearchive_fuzz_seed <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    CArchiveFakeIo io;
    if (!io.Open(true))
        return 1;
    io.CompleteAll();
    ok &= WriteSeed(folder, "new", io.m_image);

    AddFiles(&io);
    io.Close(true);
    ok &= WriteSeed(folder, "files", io.m_image);

    // Deletes leave free slots, free entries and free space.
    ArchiveBytes image = io.m_image;
    if (!io.Open(true))
        return 1;
    ExeArchiveDeleteId(io.m_engine, 2);
    ExeArchiveDeleteId(io.m_engine, 1);
    io.Close(true);
    ok &= WriteSeed(folder, "deleted", io.m_image);

    // Asked for a repair, with one stream damaged.
    io.m_image = image;
    if (!io.Open(true))
        return 1;
    ExeArchiveRequestRepair(io.m_engine);
    io.Close();
    io.m_image[1024 + 10] ^= 1;
    ok &= WriteSeed(folder, "repair", io.m_image);

    // The header's MFT is lost: only a scan finds it.
    ArchiveBytes lost = image;
    ArchiveEditHeader(&lost, [](ArchiveHeader* header) { header->mftOffset = 1 << 20; });
    ok &= WriteSeed(folder, "lost-mft", lost);

    // The smallest block size.
    CArchiveFakeIo crafted(ArchiveCraftEmpty(1));
    if (!crafted.Open(true))
        return 1;
    AddFiles(&crafted);
    crafted.Close(true);
    ok &= WriteSeed(folder, "block-1", crafted.m_image);
    return ok ? 0 : 1;
}
