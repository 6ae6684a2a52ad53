#!/usr/bin/env python3
"""Makes an RSA key pair for the authentication server's credentials.

The client encrypts the account name and password to the server's public key
(RSA-OAEP with SHA-1). This prints the public half as the C++ arrays the
client builds in, and, with --private, the private exponent too, for a test
server. The private half of a real server's key never goes into the tree.

    python3 tools/gcauthkey.py [--bits 2048] [--private] [--name s_key]
"""
import argparse
import secrets

# The primality test is the one the key agreement's prime tool uses.
from msgprime import is_probable_prime


def random_prime(bits, e):
    while True:
        # The top two bits set: the product has exactly 2 * bits bits.
        candidate = secrets.randbits(bits) | (3 << (bits - 2)) | 1
        if (candidate - 1) % e and is_probable_prime(candidate):
            return candidate


def make_key(bits, e=65537):
    while True:
        p = random_prime(bits // 2, e)
        q = random_prime(bits // 2, e)
        if p == q:
            continue
        n = p * q
        if n.bit_length() != bits:
            continue
        d = pow(e, -1, (p - 1) * (q - 1))
        return n, e, d


def c_array(name, value, size):
    data = value.to_bytes(size, "big")
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    return "const uint8_t %s[%d] = {\n%s\n};" % (name, size, "\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bits", type=int, default=2048)
    parser.add_argument("--private", action="store_true")
    parser.add_argument("--name", default="s_key")
    args = parser.parse_args()
    n, e, d = make_key(args.bits)
    size = args.bits // 8
    print("// RSA-%d, public exponent %d; big-endian." % (args.bits, e))
    print(c_array(args.name + "Modulus", n, size))
    print(c_array(args.name + "Exponent", e, 3))
    if args.private:
        print(c_array(args.name + "PrivateExponent", d, size))


if __name__ == "__main__":
    main()
