// ks_modelgen: lays the demo models and their textures into the game's
// archive.
//
//   ks_modelgen <archive>
//       Every demo model (modeldemo.h) as its archive file: the stored form
//       as stream 0 (what a patched archive holds), the bloated form as
//       stream 2, the collision data as stream 11 and, for a model of type
//       5, its impostor images as streams 1 and 12 (what the first load
//       would expand the stored form into); every demo
//       texture as a DDS file; the effects table (modeleffects.h) at its
//       file id. The archive is made when missing. Each
//       stream is read back before the tool reports success.
//   ks_modelgen seeds <folder>
//       Each demo model's pieces as files of their own, the seeds of the
//       model readers' fuzz targets: <name>.4000 the geometry chunk,
//       <name>.4001 the skeleton chunk, <name>.4005 the texture names,
//       <name>.bloated and <name>.collision the two containers,
//       <name>.stored the stored form and <name>.3000 and <name>.3001 its
//       geometry and skeleton chunks; effects.amet the effects table.
#include "tools/common/toolarchive.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/modeleffects.h"
#include "tools/modelgen/storedform.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char TOOL[] = "ks_modelgen";

// The archive streams of a model file.
enum : uint8_t {
    STREAM_STORED = 0,
    STREAM_UI_IMPOSTOR = 1,
    STREAM_BLOATED = 2,
    STREAM_COLLISION = 11,
    STREAM_UI_IMPOSTOR_2 = 12,
};

ToolArchiveStream Stream(uint8_t stream, const ModelGenBytes& bytes) {
    return {stream, bytes.data(), uint32_t(bytes.size())};
}

bool WriteModel(const char archive[], const ModelGenDemo& demo) {
    const ModelGenModel model = demo.make();
    const ModelGenBytes stored = ModelGenStoreModel(model);
    const ModelGenBloatedFiles files = ModelGenBloatModel(model);
    std::vector<ToolArchiveStream> streams = {Stream(STREAM_STORED, stored),
                                              Stream(STREAM_BLOATED, files.bloated),
                                              Stream(STREAM_COLLISION, files.collision)};
    if (!files.uiImpostor.empty())
        streams.push_back(Stream(STREAM_UI_IMPOSTOR, files.uiImpostor));
    if (!files.uiImpostor2.empty())
        streams.push_back(Stream(STREAM_UI_IMPOSTOR_2, files.uiImpostor2));
    return ToolArchiveWriteStreams(TOOL, archive, demo.fileId, streams.data(), uint32_t(streams.size()));
}

bool WriteSeed(const std::string& path, const ModelGenBytes& bytes) {
    if (bytes.empty())
        return true;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file)
        fprintf(stderr, "%s: cannot write %s\n", TOOL, path.c_str());
    return bool(file);
}

int WriteSeeds(const char folder[]) {
    for (const ModelGenDemo& demo : ModelGenDemos()) {
        const ModelGenModel model = demo.make();
        const ModelGenBloatedFiles files = ModelGenBloatModel(model);
        const std::string base = std::string(folder) + "/" + demo.name;
        const bool written =
            WriteSeed(base + ".4000", ModelGenBloatGeometry(model.geometry)) &&
            WriteSeed(base + ".4001", ModelGenBloatSkeleton(model.skeleton)) &&
            WriteSeed(base + ".4005", ModelGenStringList(model.textures)) &&
            WriteSeed(base + ".bloated", files.bloated) && WriteSeed(base + ".collision", files.collision) &&
            WriteSeed(base + ".stored", ModelGenStoreModel(model)) &&
            (!model.hasGeometry || WriteSeed(base + ".3000", ModelGenStoreGeometry(model.geometry))) &&
            (!model.hasSkeleton || WriteSeed(base + ".3001", ModelGenStoreSkeleton(model.skeleton)));
        if (!written)
            return 1;
    }
    return WriteSeed(std::string(folder) + "/effects.amet", ModelGenEffectsTable()) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "seeds")
        return WriteSeeds(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: %s <archive>\n       %s seeds <folder>\n", TOOL, TOOL);
        return 2;
    }
    const char* const archive = argv[1];
    for (const ModelGenDemo& demo : ModelGenDemos()) {
        if (!WriteModel(archive, demo)) {
            fprintf(stderr, "%s: the model '%s' was not written\n", TOOL, demo.name);
            return 1;
        }
    }
    const std::vector<ModelGenTexture>& textures = ModelGenDemoTextures();
    for (uint32_t texture = 0; texture < textures.size(); ++texture) {
        const ModelGenBytes dds = ModelGenDemoTextureDds(texture);
        if (!ToolArchiveWriteFile(TOOL, archive, textures[texture].fileId, dds.data(),
                                  uint32_t(dds.size()))) {
            fprintf(stderr, "%s: the texture '%s' was not written\n", TOOL, textures[texture].name);
            return 1;
        }
    }
    const ModelGenBytes material = ModelGenDemoMaterial();
    if (material.empty() || !ToolArchiveWriteFile(TOOL, archive, MODELGEN_DEMO_MATERIAL, material.data(),
                                                  uint32_t(material.size()))) {
        fprintf(stderr, "%s: the demo material was not written\n", TOOL);
        return 1;
    }
    const ModelGenBytes effects = ModelGenEffectsTable();
    if (!ToolArchiveWriteFile(TOOL, archive, MODELGEN_EFFECTS_FILE_ID, effects.data(),
                              uint32_t(effects.size()))) {
        fprintf(stderr, "%s: the effects table was not written\n", TOOL);
        return 1;
    }
    return 0;
}
