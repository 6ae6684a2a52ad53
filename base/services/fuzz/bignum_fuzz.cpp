// Big-number arithmetic on arbitrary byte operands, checked against GMP. A
// peer's agreement value and RSA operands arrive from the network as bytes.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/services/bignum.h"

namespace {

// Owns one GMP integer for a scope, so the reference values are cleared on every return. Copying
// is deleted because two owners would clear the same limbs.
class CMpz {
public:
    explicit CMpz(const CBigNum& n) {
        mpz_init(m_z);
        uint32_t bytes = 0;
        const void* const data = n.GetData(&bytes);
        // Bytes go in least significant first; an empty number keeps the 0 that mpz_init gave it.
        if (bytes)
            mpz_import(m_z, bytes, -1, 1, 0, 0, data);
    }
    CMpz() { mpz_init(m_z); }
    ~CMpz() { mpz_clear(m_z); }
    CMpz(const CMpz&) = delete;
    CMpz& operator=(const CMpz&) = delete;
    mpz_ptr Get() { return m_z; }

private:
    mpz_t m_z;
};

// Aborts on a wrong value and on a right value left untrimmed, since comparisons by length rely on
// trimmed numbers.
void Check(const CBigNum& n, mpz_ptr expect) {
    CMpz actual(n);
    if (mpz_cmp(actual.Get(), expect))
        abort();
    // No most significant zero word.
    if (n.Count() && !n[n.Count() - 1])
        abort();
}

// Takes the next operand: one length byte, then up to that many bytes.
CBigNum* Take(const uint8_t** data, size_t* size, unsigned maxBytes) {
    size_t bytes = 0;
    if (*size) {
        bytes = **data % (maxBytes + 1);
        ++*data;
        --*size;
    }
    // A length byte of 200 with 50 bytes left takes those 50, so later operands come out empty.
    if (bytes > *size)
        bytes = *size;
    CBigNum* const n = new CBigNum((uint32_t)bytes, *data);
    *data += bytes;
    *size -= bytes;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBigNum* const a = Take(&data, &size, 255);
    CBigNum* const b = Take(&data, &size, 255);
    CBigNum* const e = Take(&data, &size, 16);
    // The references are converted before any arithmetic runs, so they hold the operands as read.
    CMpz za(*a), zb(*b), ze(*e), expect, expect2;
    CBigNum r, q;

    r.Mul(*a, *b);
    mpz_mul(expect.Get(), za.Get(), zb.Get());
    Check(r, expect.Get());
    r.Square(*a);
    mpz_mul(expect.Get(), za.Get(), za.Get());
    Check(r, expect.Get());

    // GMP raises a division error for a zero divisor or modulus.
    if (b->Count()) {
        CBigNum::DivMod(*a, *b, &r, &q);
        mpz_tdiv_qr(expect.Get(), expect2.Get(), za.Get(), zb.Get());
        Check(q, expect.Get());
        Check(r, expect2.Get());

        r.PowMod(*a, *e, *b);
        mpz_powm(expect.Get(), za.Get(), ze.Get(), zb.Get());
        Check(r, expect.Get());

        // 1 < a < b - 1
        mpz_sub_ui(expect.Get(), zb.Get(), 1);
        // For b = 1 the upper bound is 0, so no a is valid.
        const bool valid = mpz_cmp_ui(za.Get(), 1) > 0 && mpz_cmp(za.Get(), expect.Get()) < 0;
        if (a->IsValidPeerValue(*b) != valid)
            abort();
    }

    delete a;
    delete b;
    delete e;
    return 0;
}
