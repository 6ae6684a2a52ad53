// The hybrid filter bank: alias reduction, the 36- and 12-point inverse
// MDCTs with overlap-add, and the polyphase synthesis that writes 16-bit PCM.
// The synthesis runs in a portable and an SSE2 variant, chosen once at
// start-up; both add in the same order, so they give the same samples.
#include <cmath>
#include <cstring>

#include "base/os/core/err.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3seam.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double PI = 3.14159265358979323846;

// Window rows by block type (row 2 unused: short blocks window inside the
// short transform).
float s_imdctWindow[4][36];
float s_shortWindow[12];
// The long transform's 18 distinct outputs: rows by input line, columns by
// output (0..8, then 18..26); the rest follow by symmetry.
float s_cos36[18][18];
float s_cos12[6][12];
// The matrixing: rows by subband, columns by output.
alignas(16) float s_cos32[32][32];
// D[i] x 32768: the window's gain up to 16-bit samples.
alignas(16) float s_synthWindow[512];
float s_aliasCs[8];
float s_aliasCa[8];
Mp3Kernels s_kernels;
bool s_forcePlain;

void IBuildWindows() {
    for (int i = 0; i < 36; ++i) {
        s_imdctWindow[0][i] = static_cast<float>(sin((i + 0.5) * PI / 36));
    }
    for (int i = 0; i < 36; ++i) {
        float start = 0;
        if (i < 18) {
            start = static_cast<float>(sin((i + 0.5) * PI / 36));
        } else if (i < 24) {
            start = 1;
        } else if (i < 30) {
            start = static_cast<float>(sin((i - 18 + 0.5) * PI / 12));
        }
        s_imdctWindow[1][i] = start;
        float stop = 0;
        if (i >= 18) {
            stop = static_cast<float>(sin((i + 0.5) * PI / 36));
        } else if (i >= 12) {
            stop = 1;
        } else if (i >= 6) {
            stop = static_cast<float>(sin((i - 6 + 0.5) * PI / 12));
        }
        s_imdctWindow[3][i] = stop;
        s_imdctWindow[2][i] = 0;
    }
    for (int i = 0; i < 12; ++i) {
        s_shortWindow[i] = static_cast<float>(sin((i + 0.5) * PI / 12));
    }
}

void IBuildTransforms() {
    for (int k = 0; k < 18; ++k) {
        for (int r = 0; r < 18; ++r) {
            const int m = r < 9 ? r : r + 9;
            s_cos36[k][r] = static_cast<float>(cos(PI / 72 * (2 * m + 19) * (2 * k + 1)));
        }
    }
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < 12; ++i) {
            s_cos12[k][i] = static_cast<float>(cos(PI / 24 * (2 * i + 7) * (2 * k + 1)));
        }
    }
    for (int k = 0; k < 32; ++k) {
        for (int i = 0; i < 32; ++i) {
            s_cos32[k][i] = static_cast<float>(cos((2 * k + 1) * i * PI / 64));
        }
    }
    for (unsigned i = 0; i < 512; ++i) {
        s_synthWindow[i] = static_cast<float>(IMp3WindowCoefficient(i) * 32768.0);
    }
    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        const double root = sqrt(1 + c[i] * c[i]);
        s_aliasCs[i] = static_cast<float>(1 / root);
        s_aliasCa[i] = static_cast<float>(c[i] / root);
    }
}

// The 64 values of one time slot from the 32-point transform A of its
// subband samples: V[0..15] = A[16..31], V[16] = 0, V[17..31] = -A[31..17],
// V[32..47] = -A[16..1], V[48..63] = -A[0..15].
void IExpand(const float* a, float* v) {
    for (int i = 0; i < 16; ++i) {
        v[i] = a[16 + i];
        v[48 + i] = -a[i];
    }
    v[16] = 0;
    for (int i = 17; i < 32; ++i) {
        v[i] = -a[48 - i];
    }
    for (int i = 32; i < 48; ++i) {
        v[i] = -a[48 - i];
    }
}

} // namespace

void IMp3KernelsStartup() {
    IBuildWindows();
    IBuildTransforms();
    s_kernels.synth = !s_forcePlain && IMp3SynthSse2Available() ? IMp3SynthSse2 : IMp3SynthPlain;
}

const Mp3Kernels& IMp3GetKernels() {
    return s_kernels;
}

void IMp3ForcePlainKernels(bool plain) {
    s_forcePlain = plain;
    s_kernels.synth = !s_forcePlain && IMp3SynthSse2Available() ? IMp3SynthSse2 : IMp3SynthPlain;
}

const float* IMp3ImdctWindow(unsigned blockType) {
    ASSERT(blockType < 4);
    return s_imdctWindow[blockType];
}

const float* IMp3SynthWindow() {
    return s_synthWindow;
}

void IMp3AliasReduce(float* spectrum, uint32_t boundaries) {
    ASSERT(boundaries <= 31);
    for (uint32_t sb = 1; sb <= boundaries; ++sb) {
        float* const lower = spectrum + 18 * sb - 1;
        float* const upper = spectrum + 18 * sb;
        for (int i = 0; i < 8; ++i) {
            const float a = lower[-i];
            const float b = upper[i];
            lower[-i] = a * s_aliasCs[i] - b * s_aliasCa[i];
            upper[i] = b * s_aliasCs[i] + a * s_aliasCa[i];
        }
    }
}

void IMp3ImdctLong(const float* in, float* overlap, float* out, unsigned blockType) {
    float t[18] = {};
    for (int k = 0; k < 18; ++k) {
        const float value = in[k];
        if (value == 0) {
            continue;
        }
        for (int r = 0; r < 18; ++r) {
            t[r] += value * s_cos36[k][r];
        }
    }
    // Outputs 0..17 are odd about 8.5, outputs 18..35 even about 26.5.
    float x[36];
    for (int m = 0; m < 9; ++m) {
        x[m] = t[m];
        x[17 - m] = -t[m];
        x[18 + m] = t[9 + m];
        x[35 - m] = t[9 + m];
    }
    const float* const window = IMp3ImdctWindow(blockType);
    for (int i = 0; i < 18; ++i) {
        out[i] = x[i] * window[i] + overlap[i];
        overlap[i] = x[18 + i] * window[18 + i];
    }
}

void IMp3ImdctShort(const float* in, float* overlap, float* out) {
    float z[36] = {};
    for (int w = 0; w < 3; ++w) {
        float y[12] = {};
        for (int k = 0; k < 6; ++k) {
            const float value = in[w * 6 + k];
            for (int i = 0; i < 12; ++i) {
                y[i] += value * s_cos12[k][i];
            }
        }
        for (int i = 0; i < 12; ++i) {
            z[6 + 6 * w + i] += y[i] * s_shortWindow[i];
        }
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

void IMp3Matrix(const float* subbands, float* v) {
    alignas(16) float a[32] = {};
    for (int k = 0; k < 32; ++k) {
        const float value = subbands[k];
        for (int i = 0; i < 32; ++i) {
            a[i] += value * s_cos32[k][i];
        }
    }
    IExpand(a, v);
}

int16_t IMp3Saturate(float value) {
    if (value >= 32767.0f) {
        return 32767;
    }
    if (value <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(lrintf(value));
}

// Sixteen products per sample: the two halves of each of the eight 128-value
// blocks of the standard's vector come from two successive slots.
void IMp3SynthPlain(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride) {
    IMp3Matrix(subbands, v[slot & 15]);
    float sum[32] = {};
    for (uint32_t p = 0; p < 8; ++p) {
        const float* const even = v[(slot + 2 * p) & 15];
        const float* const odd = v[(slot + 2 * p + 1) & 15] + 32;
        const float* const window = s_synthWindow + 64 * p;
        for (int j = 0; j < 32; ++j) {
            sum[j] += even[j] * window[j];
            sum[j] += odd[j] * window[32 + j];
        }
    }
    for (int j = 0; j < 32; ++j) {
        pcm[j * stride] = IMp3Saturate(sum[j]);
    }
}

#if defined(__SSE2__)

bool IMp3SynthSse2Available() {
    return __builtin_cpu_supports("sse2");
}

void IMp3SynthSse2(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride) {
    __m128 a[8];
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_setzero_ps();
    }
    for (int k = 0; k < 32; ++k) {
        const __m128 value = _mm_set1_ps(subbands[k]);
        for (int i = 0; i < 8; ++i) {
            a[i] = _mm_add_ps(a[i], _mm_mul_ps(value, _mm_load_ps(s_cos32[k] + 4 * i)));
        }
    }
    alignas(16) float transformed[32];
    for (int i = 0; i < 8; ++i) {
        _mm_store_ps(transformed + 4 * i, a[i]);
    }
    IExpand(transformed, v[slot & 15]);

    __m128 sum[8];
    for (int i = 0; i < 8; ++i) {
        sum[i] = _mm_setzero_ps();
    }
    for (uint32_t p = 0; p < 8; ++p) {
        const float* const even = v[(slot + 2 * p) & 15];
        const float* const odd = v[(slot + 2 * p + 1) & 15] + 32;
        const float* const window = s_synthWindow + 64 * p;
        for (int i = 0; i < 8; ++i) {
            sum[i] = _mm_add_ps(sum[i], _mm_mul_ps(_mm_loadu_ps(even + 4 * i), _mm_load_ps(window + 4 * i)));
            sum[i] =
                _mm_add_ps(sum[i], _mm_mul_ps(_mm_loadu_ps(odd + 4 * i), _mm_load_ps(window + 32 + 4 * i)));
        }
    }
    // Clamped before the conversion: an out-of-range float converts to the
    // most negative integer, which would saturate the wrong way.
    const __m128 high = _mm_set1_ps(32767.0f);
    const __m128 low = _mm_set1_ps(-32768.0f);
    alignas(16) int16_t samples[32];
    for (int i = 0; i < 4; ++i) {
        const __m128 first = _mm_max_ps(_mm_min_ps(sum[2 * i], high), low);
        const __m128 second = _mm_max_ps(_mm_min_ps(sum[2 * i + 1], high), low);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(first), _mm_cvtps_epi32(second));
        _mm_store_si128(reinterpret_cast<__m128i*>(samples + 8 * i), packed);
    }
    if (stride == 1) {
        memcpy(pcm, samples, sizeof(samples));
        return;
    }
    for (int j = 0; j < 32; ++j) {
        pcm[j * stride] = samples[j];
    }
}

#else

bool IMp3SynthSse2Available() {
    return false;
}

void IMp3SynthSse2(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride) {
    IMp3SynthPlain(subbands, v, slot, pcm, stride);
}

#endif
