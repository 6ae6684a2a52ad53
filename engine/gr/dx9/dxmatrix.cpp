// The 4x4 matrix helpers of the draw code: row-major floats, as the layer
// hands view and projection over and as the constants are built from.

#include "engine/gr/dx9/dxint.h"

#include <cstring>

namespace {

// Determinants at or below this give no inverse: the matrix is taken as
// singular, and a mirrored one (negative determinant) as well.
constexpr float DX_MATRIX_MIN_DETERMINANT = 1e-8f;

// The determinant of the 3x3 minor of m without row r and column c.
float IMinor(const float m[4][4], uint32_t r, uint32_t c) {
    uint32_t rows[3], cols[3];
    for (uint32_t i = 0, n = 0; i < 4; ++i) {
        if (i != r)
            rows[n++] = i;
    }
    for (uint32_t i = 0, n = 0; i < 4; ++i) {
        if (i != c)
            cols[n++] = i;
    }
    const auto at = [&](uint32_t i, uint32_t j) { return m[rows[i]][cols[j]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

} // namespace

void IDxMatrixIdentity(float out[4][4]) {
    memset(out, 0, sizeof(float) * 16);
    for (uint32_t i = 0; i < 4; ++i)
        out[i][i] = 1.0f;
}

void IDxMatrixMultiply(float out[4][4], const float a[4][4], const float b[4][4]) {
    float result[4][4];
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    }
    memcpy(out, result, sizeof(result));
}

void IDxMatrixTranspose(float out[4][4], const float m[4][4]) {
    float result[4][4];
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            result[c][r] = m[r][c];
    }
    memcpy(out, result, sizeof(result));
}

void IDxMatrixInverse(float out[4][4], const float m[4][4]) {
    float cofactors[4][4];
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            cofactors[r][c] = ((r + c) & 1 ? -1.0f : 1.0f) * IMinor(m, r, c);
    }
    const float determinant = m[0][0] * cofactors[0][0] + m[0][1] * cofactors[0][1] +
                              m[0][2] * cofactors[0][2] + m[0][3] * cofactors[0][3];
    if (!(determinant > DX_MATRIX_MIN_DETERMINANT)) {
        memset(out, 0, sizeof(float) * 16);
        return;
    }
    // The inverse is the adjugate (the transposed cofactors) over the determinant.
    const float scale = 1.0f / determinant;
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            out[c][r] = cofactors[r][c] * scale;
    }
}

void IDxVectorScale(float out[4], const float v[4], float scale) {
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = v[i] * scale;
}
