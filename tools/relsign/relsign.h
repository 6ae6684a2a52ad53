// Release signing: what the maintainer's signing tool (ks_relsign) does to
// a release, and what the test kit signs its releases with at test time, so
// that the tests try the same code the releases go out with.
//
// The release key is an RSA key the maintainer keeps outside the repository,
// read from the text form `openssl pkey -text -noout` prints of it (openssl
// only makes the key; every signature here is the runtime library's own
// RSA with SHA-256). A release is an encoded manifest and, when it offers
// one, the program image; its signed manifest carries the image's signature
// and the signature of everything before it (net/filecli/fcproto.h).
#pragma once

#include "base/crypt/cptapi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RelSignKey {
    // Big-endian, as CryptRsaKey takes them.
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> publicExponent;
    std::vector<uint8_t> privateExponent;

    CryptRsaKey Public() const;
    CryptRsaKey Private() const;
};

// Reads a private key's text form; false when a part is missing or the key
// is not usable for signing (the public exponent must fit 32 bits).
bool RelSignParseKeyText(const std::string& text, RelSignKey* key);

// The SHA-256 PKCS #1 v1.5 signature of the bytes; empty when the key
// cannot sign.
std::vector<uint8_t> RelSignData(const RelSignKey& key, const void* data, size_t bytes);

// The signed manifest of an encoded manifest with the image's signature
// (empty when the release offers no program); empty when the key cannot
// sign.
std::string RelSignManifest(const RelSignKey& key, const std::string& manifest,
                            const std::vector<uint8_t>& programSignature);

// Whether the encoded manifest decodes and names the image (its size and
// SHA-256; an empty image: that no program is offered); false with the
// reason in *why.
bool RelSignCheckImage(const std::string& manifest, const std::string& image, std::string* why);
