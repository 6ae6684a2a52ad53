/*
 * Checks RSA encryption with OAEP padding against three references: fixed ciphertexts made by
 * OpenSSL, an encoder rebuilt here from its parts, and the openssl tool itself where it is
 * installed. Encrypt and Decrypt wrap the library calls and copy the output even after a refusal,
 * so a test can also check that nothing was handed out. MaskBlock lays out and masks a block, and
 * RawPublic raises it to the public exponent, which lets a test choose what the decrypter finds
 * under the RSA step. Byte strings are big-endian throughout, except inside RawPublic, where the
 * big numbers take the lowest byte first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrsaint.h"
#include "base/services/bignum.h"
#include "tests/support/testbytes.h"
#include "tests/support/testsupport.h"
#include "tests/support/testtool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by length rather than up to a terminator, so a text with a zero byte inside would stay
// whole.
Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A 1024-bit key made by "openssl genrsa".
const Bytes kModulus = TestFromHex(
    "bfc7e8b56b657ea73d232aea59a4d067e4052bf7786685493a506c45bd526427fd1119f20bed0a726255a933ab129ea4"
    "743c2618deb13ef122264b2e9f64107d4fff470b9c8d596f81cb4fcf420ade4f16b29cf549238f0fcc5e6b01de070969"
    "4e6c1f5d46139237a50113fbfdc168e8941a898b94f246b9cba2d2514be5b481");
const Bytes kPrivateExponent = TestFromHex(
    "4e181aa3dda2cbcb503304e3bf334506392cfdf55cdaea85a2306396967c797a6b2bce93e8d552beb75a487758bf5148"
    "886881def8b7d6789cbe59391800c8517a16a2df10c34356c7b4f67c3ed1c5499d754a632eb19e14516fa5be72eaf384"
    "53b77457639063ea0adc07c98c9c63f437dbe2acfa8dc504ca50adbe9337fefd");
// 65537, most significant byte first like the modulus and the private exponent.
const Bytes kPublicExponent = {0x01, 0x00, 0x01};

// Owns the bytes of both halves of a key pair. The library's key type holds only pointers and
// lengths, so a view from Public or Private is good only while this object lives and its vectors
// stay unchanged.
struct Key {
    Bytes modulus;
    Bytes publicExponent;
    Bytes privateExponent;
    std::string pemPath; // for the OpenSSL oracle
    CryptRsaKey Public() const {
        return {modulus.data(), (uint32_t)modulus.size(), publicExponent.data(),
                (uint32_t)publicExponent.size()};
    }
    // The same type serves both directions: the private view puts the private exponent where the
    // public view has the public one.
    CryptRsaKey Private() const {
        return {modulus.data(), (uint32_t)modulus.size(), privateExponent.data(),
                (uint32_t)privateExponent.size()};
    }
};

// Must stay below the three constants it copies: they are filled at start-up in the order of the
// file, and a key placed above them would copy empty vectors.
const Key kKey = {kModulus, kPublicExponent, kPrivateExponent, ""};

Bytes ToBytes(const TArray<uint8_t>& array) {
    return Bytes(array.begin(), array.end());
}

bool Encrypt(const Key& key, const Bytes& message, const Bytes& label, Bytes* cipher) {
    TArray<uint8_t> output;
    // The label is passed as length and pointer, so an empty one goes in as length 0 with whatever
    // pointer the empty vector gives.
    const bool ok = CryptRsaOaepEncrypt(key.Public(), (uint32_t)label.size(), label.data(),
                                        (uint32_t)message.size(), message.data(), &output);
    *cipher = ToBytes(output);
    return ok;
}

bool Decrypt(const Key& key, const Bytes& cipher, const Bytes& label, Bytes* message) {
    TArray<uint8_t> output;
    // The output array is new in each call, so a message from an earlier success cannot linger and
    // hide what a refused call left behind.
    const bool ok = CryptRsaOaepDecrypt(key.Private(), (uint32_t)label.size(), label.data(),
                                        (uint32_t)cipher.size(), cipher.data(), &output);
    *message = ToBytes(output);
    return ok;
}

// m ^ e mod n without padding: to hand the decrypter blocks of our choosing.
Bytes RawPublic(const Key& key, const Bytes& block) {
    // Takes its argument by value, as it reverses the copy and must leave the key's own bytes
    // alone.
    const auto reversed = [](Bytes b) {
        std::reverse(b.begin(), b.end());
        return b;
    };
    // The reversed copies are named because the big numbers are built from pointers into them.
    const Bytes m = reversed(block);
    const Bytes e = reversed(key.publicExponent);
    const Bytes n = reversed(key.modulus);
    CBigNum value((uint32_t)m.size(), m.data());
    CBigNum exponent((uint32_t)e.size(), e.data());
    CBigNum modulus((uint32_t)n.size(), n.data());
    CBigNum result;
    // The result is a proper cipher block only for a block below the modulus. The blocks made here
    // start with 0 or 1 and kModulus with 0xbf, so they are below it.
    result.PowMod(value, exponent, modulus);
    uint32_t bytes = 0;
    const uint8_t* const le = static_cast<const uint8_t*>(result.GetData(&bytes));
    // The number can come back in fewer bytes than the modulus has. Filling from the end keeps the
    // missing high bytes as zeros: for a 128-byte key, le[0] lands in out[127], and a 127-byte
    // result leaves out[0] at 0. Without this the decrypter would see a block of the wrong size.
    Bytes out(key.modulus.size(), 0);
    for (uint32_t i = 0; i < bytes && i < out.size(); ++i)
        out[out.size() - 1 - i] = le[i];
    return out;
}

// An encoded block with the unmasked fields given: {0, seed, db} with y as
// the first byte, masked as the encoder masks them.
Bytes MaskBlock(uint8_t y, const Bytes& seed, const Bytes& db) {
    Bytes em(1 + seed.size() + db.size());
    em[0] = y;
    std::copy(seed.begin(), seed.end(), em.begin() + 1);
    std::copy(db.begin(), db.end(), em.begin() + 1 + seed.size());
    Bytes mask(db.size());
    // The order of the two masks matters. The data part is masked from the plain seed first, then
    // the seed from the data part as already masked. A decoder has only the masked data to start
    // from, so it recovers the seed first and the data after it.
    ICryptMgf1(mask.data(), mask.size(), seed.data(), seed.size());
    for (size_t i = 0; i < db.size(); ++i)
        em[1 + seed.size() + i] ^= mask[i];
    Bytes seedMask(seed.size());
    // Reads the data part out of em, not db, since em now holds the masked bytes.
    ICryptMgf1(seedMask.data(), seedMask.size(), em.data() + 1 + seed.size(), db.size());
    for (size_t i = 0; i < seed.size(); ++i)
        em[1 + i] ^= seedMask[i];
    return em;
}

Bytes LabelHash(const Bytes& label) {
    // 20 bytes is the size of a SHA-1 digest. An empty label has a digest too, so the block
    // carries these 20 bytes even when no label is given.
    Bytes hash(20);
    ICryptSha1Standard(hash.data(), label.size(), label.data());
    return hash;
}

} // namespace

TEST(CryptRsaOaep, StandardSha1ByteOrder) {
    // The padding's digest is the standard SHA-1 string, not the word order
    // of CryptHash.
    uint8_t digest[20];
    ICryptSha1Standard(digest, 3, "abc");
    // CryptHash would begin with 363e99a9 for the same text, each group of four bytes reversed.
    // Padding built on that order would work against itself and fail against other
    // implementations.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", TestHex(digest, 20));
}

TEST(CryptRsaOaep, DecryptsOpenSslCiphertexts) {
    // Made by "openssl pkeyutl -encrypt -pkeyopt rsa_padding_mode:oaep" with
    // the key above; the second one with the label "login".
    struct Case {
        const char* cipher;
        const char* label;
        const char* message;
    };
    // Stored ciphertexts keep this check independent of our own encrypter and of any installed
    // tool: a mistake made alike in both of our directions would pass a round trip but not this.
    static const Case kCases[] = {
        {"81831a7b6fcfcea5a2033d50c8d6fc286a43110ca51c0d5ad17e3bbe0efebce2952ad73979adf9405b59de669fe960"
         "4ccf718e459c83faa57f572018ed577a6e36baaced9be590ab6c6a511ec9856a94ecebd179e1cafc7c05409f9da54e4c"
         "1160933184d195f7a78425d7689aa490787ca5c736a7b53ed44446760a71f4bf04",
         "", "kestrune"},
        {"318592797d43ae58181e782f747e360c89a3d18dc2d4ffb3f6846ce7ad91bc806f3df055131946fc7f04145674c888"
         "d665dfccc6713ba7766b5d61345b7b00b0e006aa6873231aee0ffc3ccb320c7ba2b8845b5f8997948a78f16d161fa4d1"
         "28af255ef90eecdf69f45d564f8f8d45731a9b005e0d4948a1c85e35ec766f6193",
         "login", "kestrune"},
    };
    for (const Case& c : kCases) {
        Bytes message;
        // The test key is fixed because the ciphertexts belong to it; replacing the key means
        // making both again.
        EXPECT_TRUE(Decrypt(kKey, TestFromHex(c.cipher), FromText(c.label), &message)) << c.label;
        EXPECT_EQ(FromText(c.message), message) << c.label;
        // Any other label is refused.
        EXPECT_FALSE(Decrypt(kKey, TestFromHex(c.cipher), FromText(std::string(c.label) + "x"), &message));
        EXPECT_TRUE(message.empty());
    }
}

TEST(CryptRsaOaep, RoundTripsEveryLengthUpToTheLimit) {
    const uint32_t maxBytes = CryptRsaOaepGetMaxDataBytes(kKey.Public());
    // A block of 128 bytes loses 42 to the padding: two 20-byte parts, the seed and the label
    // digest, plus the leading zero byte and the separator. That leaves 86.
    ASSERT_EQ(128u - 42u, maxBytes);
    for (uint32_t bytes = 0; bytes <= maxBytes; ++bytes) {
        // Leading 0 and 1 bytes must not be taken for padding or separator.
        Bytes message(bytes);
        // Gives 0, 1, 74, 111 and so on, wrapping at 256. A decoder that skipped zeros and then a
        // 1 once too often would return the message two bytes short.
        for (uint32_t i = 0; i < bytes; ++i)
            message[i] = (uint8_t)(i < 2 ? i : i * 37);
        Bytes cipher, back;
        ASSERT_TRUE(Encrypt(kKey, message, {}, &cipher)) << bytes;
        // The cipher is a full block whatever the message length, even for the empty message.
        ASSERT_EQ(128u, cipher.size());
        ASSERT_TRUE(Decrypt(kKey, cipher, {}, &back)) << bytes;
        EXPECT_EQ(message, back) << bytes;
    }
    // One byte more does not fit.
    Bytes cipher;
    // 87 bytes, one above the limit of 86.
    EXPECT_FALSE(Encrypt(kKey, Bytes(maxBytes + 1, 'a'), {}, &cipher));
    EXPECT_TRUE(cipher.empty());
    // The seed is fresh every time.
    Bytes first, second;
    ASSERT_TRUE(Encrypt(kKey, FromText("secret"), {}, &first));
    ASSERT_TRUE(Encrypt(kKey, FromText("secret"), {}, &second));
    // With a fixed seed both calls would give the same block, and an observer could tell that the
    // same message was sent twice.
    EXPECT_NE(first, second);
}

TEST(CryptRsaOaep, SeededEncryptionIsTheStandardEncoding) {
    // With the seed fixed, the block is exactly the published layout.
    const Bytes seed = TestFromHex("aafd12f659cae63489b479e5076ddec2f06cb58f");
    const Bytes message = FromText("kestrune");
    TArray<uint8_t> output;
    // The seeded entry takes the 20 seed bytes from the caller, which makes the output repeatable
    // and lets it be compared byte for byte.
    ASSERT_TRUE(ICryptRsaOaepEncryptSeeded(kKey.Public(), seed.data(), 0, nullptr, (uint32_t)message.size(),
                                           message.data(), &output));
    Bytes db = LabelHash({});
    // The data part is 128 - 1 - 20 = 107 bytes. Digest and zeros fill the first 98, the separator
    // is byte 98, and the 8 bytes of the message end it. The resize keeps the 20 digest bytes and
    // appends 78 zeros.
    db.resize(128 - 1 - 20 - message.size() - 1, 0);
    db.push_back(1);
    db.insert(db.end(), message.begin(), message.end());
    EXPECT_EQ(RawPublic(kKey, MaskBlock(0, seed, db)), ToBytes(output));
}

TEST(CryptRsaOaep, RefusesMalformedBlocks) {
    // Blocks with one fault each, enciphered without padding so only the
    // padding check can refuse them.
    const Bytes seed(20, 0x5a);
    const Bytes hash = LabelHash({});
    // Builds a 107-byte data part: digest, zeros up to separatorAt, the separator, the tail, then
    // 'm' up to the full length. block(50, {}) has 30 zeros, the separator at 50 and a message of
    // 56 letters. separatorAt must be at least 20, or the resize would cut the digest.
    const auto block = [&](size_t separatorAt, const Bytes& tail) {
        Bytes db = hash;
        db.resize(separatorAt, 0);
        db.push_back(1);
        db.insert(db.end(), tail.begin(), tail.end());
        db.resize(128 - 21, 'm');
        return db;
    };
    struct Case {
        const char* name;
        uint8_t y;
        Bytes db;
        bool accepted;
    };
    // Only zeros follow the digest, so a search for the separator runs off the end of the block.
    Bytes noSeparator = hash;
    noSeparator.resize(107, 0);
    // The separator is at 60 and the stray 2 at 40, inside the run that must be zero. A decoder
    // that merely looked for the first 1 would accept it.
    Bytes strayByte = block(60, {});
    strayByte[40] = 2;
    // Changes the last digest byte alone, so a comparison that stops short of 20 bytes would be
    // caught.
    Bytes wrongHash = block(30, {});
    wrongHash[19] ^= 1;
    // The separator is byte 106, the last one, and nothing follows it. This is a valid empty
    // message and must not be confused with a missing separator.
    Bytes lastSeparator = hash;
    lastSeparator.resize(106, 0);
    lastSeparator.push_back(1);
    // The accepted rows show that the hand-made blocks are sound in themselves; without them, a
    // mistake in MaskBlock would make every refusal below pass for the wrong reason.
    const Case kCases[] = {
        {"well formed", 0, block(50, {}), true},
        {"separator right after the digest", 0, block(20, {}), true},
        {"separator last, empty message", 0, lastSeparator, true},
        {"first byte not zero", 1, block(50, {}), false},
        {"label digest differs", 0, wrongHash, false},
        {"no separator", 0, noSeparator, false},
        {"non-zero byte before the separator", 0, strayByte, false},
    };
    for (const Case& c : kCases) {
        Bytes message;
        const bool ok = Decrypt(kKey, RawPublic(kKey, MaskBlock(c.y, seed, c.db)), {}, &message);
        EXPECT_EQ(c.accepted, ok) << c.name;
        if (!c.accepted) {
            EXPECT_TRUE(message.empty()) << c.name;
        }
    }
}

TEST(CryptRsaOaep, RefusesTamperedAndMisSizedCiphertexts) {
    Bytes cipher, message;
    ASSERT_TRUE(Encrypt(kKey, FromText("password"), {}, &cipher));
    // The first two bytes, one in the middle and the last, each with its lowest and its highest
    // bit flipped. A changed cipher deciphers to an unrelated block, or is no longer below the
    // modulus, and either way must be refused.
    for (size_t at : {size_t(0), size_t(1), size_t(64), size_t(127)}) {
        for (uint8_t bit : {0x01, 0x80}) {
            Bytes tampered = cipher;
            tampered[at] ^= bit;
            EXPECT_FALSE(Decrypt(kKey, tampered, {}, &message)) << at << " " << (int)bit;
            EXPECT_TRUE(message.empty());
        }
    }
    Bytes shorter(cipher.begin() + 1, cipher.end());
    Bytes longer = cipher;
    longer.push_back(0);
    Bytes padded = cipher;
    padded.insert(padded.begin(), 0); // a leading zero still makes it one byte too long
    // The last two have the right size of 128 bytes but the wrong value: one equals the modulus
    // and the other exceeds it, while a cipher must be below it.
    const Bytes sizes[] = {{}, shorter, longer, padded, kModulus, Bytes(128, 0xff)};
    for (const Bytes& wrong : sizes) {
        EXPECT_FALSE(Decrypt(kKey, wrong, {}, &message)) << wrong.size();
        EXPECT_TRUE(message.empty());
    }
}

TEST(CryptRsaKey, UsableKeys) {
    // The modulus ends in 0x81, so flipping the lowest bit makes it even and changes nothing else.
    Bytes evenModulus = kModulus;
    evenModulus.back() ^= 1;
    // 131 bytes of storage for the same number: the block size has to come from the value, not
    // from the length passed in.
    Bytes zeroPrefixed = kModulus;
    zeroPrefixed.insert(zeroPrefixed.begin(), 3, 0);
    // The first 64 bytes of the modulus start with 0xbf, so the number has exactly 512 bits.
    // Setting the lowest bit keeps it odd; it need not be a product of primes, as nothing is
    // decrypted with it.
    Bytes smallest = kModulus;
    smallest.resize(64);
    smallest.back() |= 1;
    Bytes small = smallest;
    small.pop_back();
    // 513 bytes of 0xff make 4104 bits, and the number is odd, so only its size speaks against it.
    Bytes large(513, 0xff);
    struct Case {
        const char* name;
        Bytes modulus;
        Bytes exponent;
        // The expected block size, with 0 for a key that must be refused.
        uint32_t blockBytes;
    };
    const Case kCases[] = {
        {"1024 bits", kModulus, kPublicExponent, 128},
        {"leading zeros", zeroPrefixed, {0, 0, 1, 0, 1}, 128},
        {"private exponent", kModulus, kPrivateExponent, 128},
        {"512 bits", smallest, {3}, 64},
        {"below 512 bits", small, {3}, 0},
        {"even modulus", evenModulus, kPublicExponent, 0},
        {"beyond 4096 bits", large, kPublicExponent, 0},
        {"empty modulus", {}, kPublicExponent, 0},
        {"exponent 0", kModulus, {0, 0}, 0},
        {"exponent 1", kModulus, {1}, 0},
        {"empty exponent", kModulus, {}, 0},
        {"exponent equal to the modulus", kModulus, kModulus, 0},
    };
    for (const Case& c : kCases) {
        const CryptRsaKey key = {c.modulus.data(), (uint32_t)c.modulus.size(), c.exponent.data(),
                                 (uint32_t)c.exponent.size()};
        EXPECT_EQ(c.blockBytes, CryptRsaGetBlockBytes(key)) << c.name;
        TArray<uint8_t> output;
        // One byte of message fits even the smallest accepted key, whose limit is 64 - 42 = 22
        // bytes, so a failure here can only come from the key.
        EXPECT_EQ(c.blockBytes != 0, CryptRsaOaepEncrypt(key, 0, nullptr, 1, "x", &output)) << c.name;
        // Covers both outcomes: a full block from a usable key, and an empty output from a refused
        // one.
        EXPECT_EQ(c.blockBytes, output.Count()) << c.name;
    }
}

namespace {

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is dropped, so callers judge by the output or by the files written.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* const pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    // Appends by count, since fread adds no terminator and the output may hold zero bytes.
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

bool HaveOpenSsl() {
    // The tool is looked for once per process; later calls reuse the answer.
    static const bool have = std::system("openssl version >/dev/null 2>&1") == 0;
    return have;
}

// One field of "openssl rsa -text": the colon-separated hex lines after its name.
Bytes TextField(const std::string& text, const std::string& name) {
    // The newline after the colon is part of the search, so only a field whose value starts on the
    // next line is found.
    const size_t start = text.find(name + ":\n");
    if (start == std::string::npos)
        return {};
    std::string hex;
    size_t at = start + name.size() + 2;
    // The value's lines are indented, and the first line that is not ends the field. Keeping only
    // hex digits drops the indentation and the colons.
    while (at < text.size() && text[at] == ' ') {
        const size_t end = text.find('\n', at);
        for (size_t i = at; i < end; ++i) {
            if (isxdigit((unsigned char)text[i]))
                hex += text[i];
        }
        at = end + 1;
    }
    return TestFromHex(hex);
}

Key MakeOpenSslKey(unsigned bits) {
    Key key;
    key.pemPath = TestTempPath("rsa" + std::to_string(bits) + ".pem");
    RunCommand("openssl genrsa -out '" + key.pemPath + "' " + std::to_string(bits));
    const std::string text = RunCommand("openssl rsa -in '" + key.pemPath + "' -text -noout");
    // The tool prints a leading 00 when the top bit is set, so a 1024-bit modulus arrives here as
    // 129 bytes. It is kept, and the library has to look past it.
    key.modulus = TextField(text, "modulus");
    key.privateExponent = TextField(text, "privateExponent");
    // The tool prints this field on a single line with its name, a form TextField does not read.
    key.publicExponent = kPublicExponent; // openssl's default
    return key;
}

// Both digests are named so that the comparison does not hang on the tool's defaults. The label
// goes in as hex, which carries any byte through the shell, and is left out when empty, as no
// label and an empty one mean the same.
std::string OaepOptions(const Bytes& label) {
    std::string options =
        " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1";
    if (!label.empty())
        options += " -pkeyopt rsa_oaep_label:" + TestHex(label.data(), label.size());
    return options;
}

} // namespace

TEST(CryptRsaOaep, AgreesWithOpenSsl) {
    if (!HaveOpenSsl())
        return TestLackTool("openssl");
    // Sizes that are not whole words check the byte order at the top.
    for (unsigned bits : {1024u, 1048u, 2056u}) {
        const Key key = MakeOpenSslKey(bits);
        // Stops here if the tool made no key: the fields would then be empty, and an empty modulus
        // has block size 0.
        ASSERT_EQ((bits + 7) / 8, CryptRsaGetBlockBytes(key.Public())) << bits;
        const uint32_t maxBytes = CryptRsaOaepGetMaxDataBytes(key.Public());
        // Empty, a lone zero, bytes that look like a separator, a byte outside ASCII, and the
        // longest message the key takes: 86, 89 or 215 bytes.
        const Bytes messages[] = {{}, {0}, {1, 0, 1}, FromText("account\xffpassword"), Bytes(maxBytes, 0xa5)};
        const Bytes labels[] = {{}, FromText("kestrune")};
        for (const Bytes& message : messages) {
            for (const Bytes& label : labels) {
                const std::string in = TestTempPath("in.bin");
                const std::string out = TestTempPath("out.bin");
                // Ours to OpenSSL.
                Bytes cipher;
                ASSERT_TRUE(Encrypt(key, message, label, &cipher));
                ASSERT_TRUE(TestWriteFile(in, std::string(cipher.begin(), cipher.end())));
                RunCommand("openssl pkeyutl -decrypt -inkey '" + key.pemPath + "' -in '" + in + "' -out '" +
                           out + "'" + OaepOptions(label));
                // Ciphertexts cannot be compared directly because of the random seed, so each side
                // decrypts what the other encrypted.
                EXPECT_EQ(std::string(message.begin(), message.end()), TestReadFile(out))
                    << bits << " " << message.size();
                // OpenSSL to ours.
                ASSERT_TRUE(TestWriteFile(in, std::string(message.begin(), message.end())));
                RunCommand("openssl pkeyutl -encrypt -inkey '" + key.pemPath + "' -in '" + in + "' -out '" +
                           out + "'" + OaepOptions(label));
                const std::string theirs = TestReadFile(out);
                Bytes back;
                EXPECT_TRUE(Decrypt(key, Bytes(theirs.begin(), theirs.end()), label, &back))
                    << bits << " " << message.size();
                EXPECT_EQ(message, back);
            }
        }
    }
}
