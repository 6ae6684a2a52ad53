// The release key's text form and signatures over plain bytes: the part of
// release signing that needs only the runtime library (the test kit of the
// lowest layers signs with it).
#include "tools/relsign/relsign.h"

#include <cctype>

namespace {

// The hex digits of the colon-separated block under the line that starts
// with label ("modulus:"); empty when there is none.
std::vector<uint8_t> IReadHexBlock(const std::string& text, const char label[]) {
    const size_t at = text.find(std::string("\n") + label);
    if (at == std::string::npos)
        return {};
    size_t pos = text.find('\n', at + 1);
    std::vector<uint8_t> bytes;
    while (pos != std::string::npos && pos + 1 < text.size() && text[pos + 1] == ' ') {
        const size_t end = text.find('\n', pos + 1);
        const std::string line =
            text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if (isxdigit((unsigned char)line[i]) && isxdigit((unsigned char)line[i + 1])) {
                bytes.push_back((uint8_t)std::stoul(line.substr(i, 2), nullptr, 16));
                ++i;
            }
        }
        pos = end;
    }
    return bytes;
}

// The public exponent's line: "publicExponent: 65537 (0x10001)".
std::vector<uint8_t> IReadExponent(const std::string& text) {
    const std::string label = "\npublicExponent: ";
    const size_t at = text.find(label);
    if (at == std::string::npos || at + label.size() >= text.size() ||
        !isdigit((unsigned char)text[at + label.size()]))
        return {};
    const unsigned long long value = std::stoull(text.substr(at + label.size()));
    if (value > UINT32_MAX)
        return {};
    std::vector<uint8_t> bytes;
    for (unsigned long long rest = value; rest; rest >>= 8)
        bytes.insert(bytes.begin(), (uint8_t)rest);
    return bytes;
}

} // namespace

CryptRsaKey RelSignKey::Public() const {
    return {modulus.data(), (uint32_t)modulus.size(), publicExponent.data(), (uint32_t)publicExponent.size()};
}

CryptRsaKey RelSignKey::Private() const {
    return {modulus.data(), (uint32_t)modulus.size(), privateExponent.data(),
            (uint32_t)privateExponent.size()};
}

bool RelSignParseKeyText(const std::string& text, RelSignKey* key) {
    const std::string framed = "\n" + text;
    RelSignKey read;
    read.modulus = IReadHexBlock(framed, "modulus:");
    read.privateExponent = IReadHexBlock(framed, "privateExponent:");
    read.publicExponent = IReadExponent(framed);
    if (read.modulus.empty() || read.privateExponent.empty() || read.publicExponent.empty() ||
        !CryptRsaGetBlockBytes(read.Public()) || !CryptRsaGetBlockBytes(read.Private()))
        return false;
    *key = std::move(read);
    return true;
}

std::vector<uint8_t> RelSignData(const RelSignKey& key, const void* data, size_t bytes) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
    TArray<uint8_t> signature;
    if (!CryptRsaSignSha256(key.Private(), digest, &signature))
        return {};
    return std::vector<uint8_t>(signature.Data(), signature.Data() + signature.Count());
}
