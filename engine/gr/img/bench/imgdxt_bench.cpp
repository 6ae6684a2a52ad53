// DXT1 and DXT5 encoding speed and quality: our block encoder beside stb_dxt
// and libsquish, each encoding the same generated images block by block.
// The two libraries are yardsticks only, linked into this benchmark alone;
// without them it is not built.
//
// Columns: Mpix/s is the encoding rate in megapixels per second; PSNR is
// over R, G and B and PSNRa over alpha, in dB, with every result decoded by
// our decoder (the block meaning the program uses). DXT1 runs on opaque
// copies of the images, since only our encoder and squish have a DXT1 alpha
// mode.
//
// Run (bench preset, with libstb-dev and libsquish-dev installed):
//   cmake --preset bench && cmake --build --preset bench --target ks_img_bench
//   build/bench/engine/gr/img/ks_img_bench --benchmark_filter='DxtEncode/.*/(ours|stb)$'

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgdxt.h"
#include "tests/support/testimage.h"

#include <squish.h>
#include <stb_dxt.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t IMAGE_SIZE = 256;

enum Encoder {
    ENCODER_OURS,
    ENCODER_STB,
    ENCODER_STB_HIGH,
    ENCODER_SQUISH_RANGE,
    ENCODER_SQUISH_CLUSTER,
};

struct Image {
    std::vector<uint32_t> argb;
    std::vector<uint8_t> rgba; // R, G, B, A bytes, the libraries' input
};

Image MakeImage(TestImageKind kind, bool opaque) {
    Image image;
    image.argb = TestMakeImage(kind, IMAGE_SIZE, IMAGE_SIZE, 1);
    if (opaque) {
        for (uint32_t& pixel : image.argb)
            pixel |= 0xFF000000;
    }
    image.rgba.resize(image.argb.size() * 4);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const uint32_t p = image.argb[i];
        image.rgba[4 * i + 0] = (uint8_t)(p >> 16);
        image.rgba[4 * i + 1] = (uint8_t)(p >> 8);
        image.rgba[4 * i + 2] = (uint8_t)p;
        image.rgba[4 * i + 3] = (uint8_t)(p >> 24);
    }
    return image;
}

// Encodes one block at (bx, by) into 8 or 16 stored bytes.
void EncodeBlock(Encoder encoder, bool dxt5, const Image& image, uint32_t bx, uint32_t by, uint8_t* out) {
    uint32_t pixels[16];
    uint8_t rgba[64];
    for (uint32_t row = 0; row < 4; ++row) {
        const size_t at = (size_t)(by + row) * IMAGE_SIZE + bx;
        memcpy(&pixels[row * 4], &image.argb[at], 16);
        memcpy(&rgba[row * 16], &image.rgba[at * 4], 16);
    }
    switch (encoder) {
    case ENCODER_OURS: {
        uint32_t words[IMG_DXT_MAX_WORDS], count;
        ImgDxtEncodeBlock(words, &count, pixels, dxt5 ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_ONE_BIT,
                          IMG_DXT_COLOR_PLAIN);
        ImgDxtStoreWords(out, words, count);
        break;
    }
    case ENCODER_STB:
        stb_compress_dxt_block(out, rgba, dxt5, STB_DXT_NORMAL);
        break;
    case ENCODER_STB_HIGH:
        stb_compress_dxt_block(out, rgba, dxt5, STB_DXT_HIGHQUAL);
        break;
    case ENCODER_SQUISH_RANGE:
        squish::Compress(rgba, out, (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
        break;
    case ENCODER_SQUISH_CLUSTER:
        squish::Compress(rgba, out, (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit);
        break;
    }
}

std::vector<uint8_t> EncodeImage(Encoder encoder, bool dxt5, const Image& image) {
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    std::vector<uint8_t> blocks((IMAGE_SIZE / 4) * (IMAGE_SIZE / 4) * blockBytes);
    uint8_t* out = blocks.data();
    for (uint32_t by = 0; by < IMAGE_SIZE; by += 4) {
        for (uint32_t bx = 0; bx < IMAGE_SIZE; bx += 4, out += blockBytes)
            EncodeBlock(encoder, dxt5, image, bx, by, out);
    }
    return blocks;
}

std::vector<uint32_t> DecodeImage(const std::vector<uint8_t>& blocks, bool dxt5) {
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    std::vector<uint32_t> image((size_t)IMAGE_SIZE * IMAGE_SIZE);
    const uint8_t* in = blocks.data();
    for (uint32_t by = 0; by < IMAGE_SIZE; by += 4) {
        for (uint32_t bx = 0; bx < IMAGE_SIZE; bx += 4, in += blockBytes) {
            uint32_t words[IMG_DXT_MAX_WORDS], pixels[16];
            ImgDxtLoadWords(words, in, blockBytes / 4);
            ImgDxtDecodeBlock(pixels, words, dxt5 ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_ONE_BIT,
                              IMG_DXT_DECODE_PLAIN);
            for (uint32_t row = 0; row < 4; ++row)
                memcpy(&image[(size_t)(by + row) * IMAGE_SIZE + bx], &pixels[row * 4], 16);
        }
    }
    return image;
}

void BM_DxtEncode(benchmark::State& state, Encoder encoder, bool dxt5, TestImageKind kind) {
    const Image image = MakeImage(kind, !dxt5);
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        blocks = EncodeImage(encoder, dxt5, image);
        benchmark::DoNotOptimize(blocks.data());
    }
    const std::vector<uint32_t> decoded = DecodeImage(blocks, dxt5);
    state.counters["Mpix/s"] = benchmark::Counter(
        (double)image.argb.size() * (double)state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["PSNR"] = TestPsnr(image.argb, decoded, 0x00FFFFFF);
    if (dxt5)
        state.counters["PSNRa"] = TestPsnr(image.argb, decoded, 0xFF000000);
}

void RegisterAll() {
    struct Named {
        Encoder encoder;
        const char* name;
    };
    const Named encoders[] = {
        {ENCODER_OURS, "ours"},
        {ENCODER_STB, "stb"},
        {ENCODER_STB_HIGH, "stb_highqual"},
        {ENCODER_SQUISH_RANGE, "squish_range"},
        {ENCODER_SQUISH_CLUSTER, "squish_cluster"},
    };
    for (int dxt5 = 0; dxt5 < 2; ++dxt5) {
        for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
            for (const Named& named : encoders) {
                const std::string name = std::string("BM_DxtEncode/") + (dxt5 ? "DXT5/" : "DXT1/") +
                                         TestImageKindName((TestImageKind)kind) + "/" + named.name;
                benchmark::RegisterBenchmark(name.c_str(), BM_DxtEncode, named.encoder, dxt5 != 0,
                                             (TestImageKind)kind)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

const int s_registered = (RegisterAll(), 0);

} // namespace
