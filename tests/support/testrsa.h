// RSA key pairs made at test time, with the openssl command as a black-box
// tool (the program never runs or links it), and signatures under them made
// by the release signing tool's code (tools/relsign) on the runtime
// library's own signing call. What the tests sign with is thus
// never a key the program was built with.
#pragma once

#include "base/crypt/cptapi.h"
#include "tools/relsign/relsign.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The release signing tool's key: the tests sign as a release is signed.
using TestRsaKeyPair = RelSignKey;

// A fresh key pair of bits bits; fatal (a failed assertion) when openssl
// cannot make one. The text form is the one the signing tool reads.
TestRsaKeyPair TestRsaMakeKey(uint32_t bits);
std::string TestRsaMakeKeyText(uint32_t bits);
// Keys made once per process and kept: the test release key the fake file
// server signs with, and another that signs nothing the client trusts.
const TestRsaKeyPair& TestRsaGetReleaseKey();
const TestRsaKeyPair& TestRsaGetOtherKey();

// The SHA-256 PKCS #1 v1.5 signature of data under the pair's private key.
std::vector<uint8_t> TestRsaSign(const TestRsaKeyPair& key, const void* data, size_t bytes);
