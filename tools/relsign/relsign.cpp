// ks_relsign: signs a release with the release key.
//
//     ks_relsign public KEY PUBLIC
//     ks_relsign sign KEY MANIFEST IMAGE SIGNED
//
// KEY is the release key's text form (`openssl pkey -text -noout` of the
// private key the maintainer keeps outside the repository). "public" writes
// its public half as the program's key file (-releasekey; the built-in
// default is made from the same bytes). "sign" reads an encoded manifest and
// the program image it offers (IMAGE "-" when it offers none), checks that
// the manifest names exactly that image, and writes the signed manifest the
// file server sends; the signatures are checked against the public half
// before anything is written. Any failure ends with a line on standard
// error and exit status 1, having written nothing.

#include "tools/relsign/relsign.h"

#include "net/filecli/fcproto.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool ReadWhole(const std::string& path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    *out = text.str();
    return !file.bad();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    file.close();
    return !file.fail();
}

int Fail(const std::string& text) {
    fprintf(stderr, "ks_relsign: %s\n", text.c_str());
    return 1;
}

bool ReadKey(const std::string& path, RelSignKey* key, std::string* why) {
    std::string text;
    if (!ReadWhole(path, &text)) {
        *why = "cannot read the key " + path;
        return false;
    }
    if (!RelSignParseKeyText(text, key)) {
        *why = "the key " + path + " is not the text form of a usable RSA private key";
        return false;
    }
    return true;
}

bool Verifies(const RelSignKey& key, const void* data, size_t bytes, const uint8_t signature[],
              uint32_t signatureBytes) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
    return CryptRsaVerifySha256(key.Public(), digest, signatureBytes, signature);
}

int WritePublic(const std::string& keyPath, const std::string& outPath) {
    RelSignKey key;
    std::string why;
    if (!ReadKey(keyPath, &key, &why))
        return Fail(why);
    TArray<uint8_t> file;
    CryptRsaPublicKeyEncode(key.Public(), &file);
    if (!WriteWhole(outPath, std::string(reinterpret_cast<const char*>(file.Data()), file.Count())))
        return Fail("cannot write " + outPath);
    return 0;
}

int Sign(const std::string& keyPath, const std::string& manifestPath, const std::string& imagePath,
         const std::string& outPath) {
    RelSignKey key;
    std::string why;
    if (!ReadKey(keyPath, &key, &why))
        return Fail(why);
    std::string manifest;
    std::string image;
    if (!ReadWhole(manifestPath, &manifest))
        return Fail("cannot read the manifest " + manifestPath);
    if (imagePath != "-" && !ReadWhole(imagePath, &image))
        return Fail("cannot read the image " + imagePath);
    if (imagePath != "-" && image.empty())
        return Fail("the image " + imagePath + " is empty");
    if (!RelSignCheckImage(manifest, image, &why))
        return Fail(why);
    std::vector<uint8_t> programSignature;
    if (!image.empty()) {
        programSignature = RelSignData(key, image.data(), image.size());
        if (programSignature.empty())
            return Fail("the key cannot sign");
    }
    const std::string signedManifest = RelSignManifest(key, manifest, programSignature);
    if (signedManifest.empty())
        return Fail("the key cannot sign");
    // What the client will check, checked here first.
    FcSignedManifest parts;
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(signedManifest.data());
    if (FcSignedManifestSplit(bytes, (uint32_t)signedManifest.size(), &parts) != FC_ERROR_NONE ||
        !Verifies(key, bytes, parts.signedBytes, parts.signature, parts.signatureBytes) ||
        (!image.empty() &&
         !Verifies(key, image.data(), image.size(), parts.programSignature, parts.programSignatureBytes)))
        return Fail("the signatures made do not check against the key's public half");
    if (!WriteWhole(outPath, signedManifest))
        return Fail("cannot write " + outPath);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "public" && argc == 4)
        return WritePublic(argv[2], argv[3]);
    if (command == "sign" && argc == 6)
        return Sign(argv[2], argv[3], argv[4], argv[5]);
    fprintf(stderr, "usage: ks_relsign public KEY PUBLIC\n"
                    "       ks_relsign sign KEY MANIFEST IMAGE|- SIGNED\n");
    return 2;
}
