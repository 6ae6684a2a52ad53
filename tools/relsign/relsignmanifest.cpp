// Signed manifests: the part of release signing that knows the file
// server's formats.
#include "tools/relsign/relsign.h"

#include "net/filecli/fcproto.h"

#include <cstring>

// Builds a signed manifest by appending to a copy of the encoded one, first the image's signature
// and then one over everything so far; it never decodes what it signs, so ks_relsign's Sign runs
// the image check below beforehand.
std::string RelSignManifest(const RelSignKey& key, const std::string& manifest,
                            const std::vector<uint8_t>& programSignature) {
    TArray<uint8_t> bytes;
    bytes.SetCount((uint32_t)manifest.size());
    if (!manifest.empty())
        memcpy(bytes.Data(), manifest.data(), manifest.size());
    // Has to precede RelSignData: the release signature covers the bytes added here, even when
    // programSignature is empty.
    FcSignedManifestAddProgramSignature(&bytes, programSignature.data(), (uint32_t)programSignature.size());
    const std::vector<uint8_t> signature = RelSignData(key, bytes.Data(), bytes.Count());
    if (signature.empty())
        return {};
    FcSignedManifestAddSignature(&bytes, signature.data(), (uint32_t)signature.size());
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}

bool RelSignCheckImage(const std::string& manifest, const std::string& image, std::string* why) {
    FcManifest decoded;
    const FcError error = FcManifestDecode(reinterpret_cast<const uint8_t*>(manifest.data()),
                                           (uint32_t)manifest.size(), &decoded);
    if (error != FC_ERROR_NONE) {
        *why = std::string("the manifest does not decode: ") + FcErrorGetText(error);
        return false;
    }
    // An empty image passes only if programBytes is 0; a 10-byte image against a manifest naming
    // 12 stops here, before any hashing.
    if (decoded.programBytes != image.size()) {
        *why = "the manifest names a program of " + std::to_string(decoded.programBytes) +
               " bytes, the image has " + std::to_string(image.size());
        return false;
    }
    // With no image, both sizes are already known to be 0, so the digest is not compared.
    if (!image.empty() && !FcSha256Matches(image.data(), (uint32_t)image.size(), decoded.programSha256)) {
        *why = "the manifest names another image (its SHA-256 differs)";
        return false;
    }
    return true;
}
