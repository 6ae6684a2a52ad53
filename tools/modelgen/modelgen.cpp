// ks_modelgen: lays the demo models and their textures into the game's
// archive.
//
//   ks_modelgen <archive>
//       Every demo model (modeldemo.h) as its archive file: the bloated
//       form as stream 2, the collision data as stream 11 and, for a model
//       of type 5, its impostor images as streams 1 and 12; every demo
//       texture as a DDS file. The archive is made when missing. Each
//       stream is read back before the tool reports success.
#include "tools/common/toolarchive.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char TOOL[] = "ks_modelgen";

// The archive streams of a model file.
enum : uint8_t {
    STREAM_UI_IMPOSTOR = 1,
    STREAM_BLOATED = 2,
    STREAM_COLLISION = 11,
    STREAM_UI_IMPOSTOR_2 = 12,
};

ToolArchiveStream Stream(uint8_t stream, const ModelGenBytes& bytes) {
    return {stream, bytes.data(), uint32_t(bytes.size())};
}

bool WriteModel(const char archive[], const ModelGenDemo& demo) {
    const ModelGenBloatedFiles files = ModelGenBloatModel(demo.make());
    std::vector<ToolArchiveStream> streams = {Stream(STREAM_BLOATED, files.bloated),
                                              Stream(STREAM_COLLISION, files.collision)};
    if (!files.uiImpostor.empty())
        streams.push_back(Stream(STREAM_UI_IMPOSTOR, files.uiImpostor));
    if (!files.uiImpostor2.empty())
        streams.push_back(Stream(STREAM_UI_IMPOSTOR_2, files.uiImpostor2));
    return ToolArchiveWriteStreams(TOOL, archive, demo.fileId, streams.data(), uint32_t(streams.size()));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <archive>\n", TOOL);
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
    return 0;
}
