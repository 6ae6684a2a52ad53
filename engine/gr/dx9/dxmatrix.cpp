// The 4x4 matrix helpers of the draw code: row-major floats, as the layer
// hands view and projection over and as the constants are built from.

#include "engine/gr/dx9/dxint.h"

#include <cmath>
#include <cstring>

namespace {

// A determinant below this share of the largest it could be for rows of the
// same lengths (the product of the row lengths) leaves no usable inverse.
// The test is relative, so a matrix scaled down (a small-scale projection)
// or mirrored (a negative determinant, as reflections have) still inverts;
// only a matrix that is singular to the precision of its floats does not.
constexpr double DX_MATRIX_MIN_RELATIVE_DETERMINANT = 1e-12;

// The determinant of the 3x3 minor of m without row r and column c.
double IMinor(const double m[4][4], uint32_t r, uint32_t c) {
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

bool IDxMatrixInverse(float out[4][4], const float m[4][4]) {
    // In double: the cofactors of a projection subtract products of very
    // different sizes, which float would round away.
    double d[4][4];
    double rowLengths = 1.0;
    for (uint32_t r = 0; r < 4; ++r) {
        double squares = 0.0;
        for (uint32_t c = 0; c < 4; ++c) {
            d[r][c] = m[r][c];
            squares += d[r][c] * d[r][c];
        }
        rowLengths *= sqrt(squares);
    }
    double cofactors[4][4];
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            cofactors[r][c] = ((r + c) & 1 ? -1.0 : 1.0) * IMinor(d, r, c);
    }
    const double determinant = d[0][0] * cofactors[0][0] + d[0][1] * cofactors[0][1] +
                               d[0][2] * cofactors[0][2] + d[0][3] * cofactors[0][3];
    // A zero row makes rowLengths 0, and the comparison fails for it too.
    if (!(fabs(determinant) > DX_MATRIX_MIN_RELATIVE_DETERMINANT * rowLengths)) {
        memset(out, 0, sizeof(float) * 16);
        return false;
    }
    // The inverse is the adjugate (the transposed cofactors) over the determinant.
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            out[c][r] = (float)(cofactors[r][c] / determinant);
    }
    return true;
}

void IDxVectorScale(float out[4], const float v[4], float scale) {
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = v[i] * scale;
}
