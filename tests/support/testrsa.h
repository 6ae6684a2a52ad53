// RSA key pairs made at test time, with the openssl command as a black-box
// tool (the program never runs or links it), and signatures under them made
// by the runtime library's own signing call. What the tests sign with is thus
// never a key the program was built with.
#pragma once

#include "base/crypt/cptapi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TestRsaKeyPair {
    // Big-endian, as CryptRsaKey takes them.
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> publicExponent;
    std::vector<uint8_t> privateExponent;

    CryptRsaKey Public() const;
    CryptRsaKey Private() const;
};

// A fresh key pair of bits bits; fatal (a failed assertion) when openssl
// cannot make one.
TestRsaKeyPair TestRsaMakeKey(uint32_t bits);
// Keys made once per process and kept: the test release key the fake file
// server signs with, and another that signs nothing the client trusts.
const TestRsaKeyPair& TestRsaGetReleaseKey();
const TestRsaKeyPair& TestRsaGetOtherKey();

// The SHA-256 PKCS #1 v1.5 signature of data under the pair's private key.
std::vector<uint8_t> TestRsaSign(const TestRsaKeyPair& key, const void* data, size_t bytes);
