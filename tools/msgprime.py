#!/usr/bin/env python3
"""Makes a server key record for the message connection's key agreement: a
random 512-bit safe prime p = 2q + 1 (q prime), the generator 2 (p = 7 mod 8,
so 2 generates the subgroup of order q), and a public value 2^s mod p for a
random private s that is printed only when asked (-s), since the record's
private half belongs to the server alone.

Prints the three values as C++ byte lists, little-endian, 64 bytes each.
"""
import secrets
import sys

SMALL_PRIMES = [p for p in range(3, 20000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def is_probable_prime(n, rounds=40):
    if n < 2:
        return False
    for p in SMALL_PRIMES[:200]:
        if n % p == 0:
            return n == p
    d, r = n - 1, 0
    while d % 2 == 0:
        d //= 2
        r += 1
    for _ in range(rounds):
        a = secrets.randbelow(n - 3) + 2
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def safe_prime(bits):
    while True:
        # q of bits - 1 bits, top bit set; q = 3 mod 4 gives p = 7 mod 8.
        q = secrets.randbits(bits - 1) | (1 << (bits - 2)) | 3
        if q % 8 != 3:
            continue
        p = 2 * q + 1
        if any(q % s == 0 or p % s == 0 for s in SMALL_PRIMES):
            continue
        if pow(2, q - 1, q) != 1 or pow(2, p - 1, p) != 1:
            continue
        if is_probable_prime(q) and is_probable_prime(p):
            return p


def c_bytes(value):
    data = value.to_bytes(64, "little")
    return ",\n".join("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) for i in range(0, 64, 16))


def main():
    p = safe_prime(512)
    s = secrets.randbits(512) % (p - 3) + 2
    y = pow(2, s, p)
    print("prime:\n" + c_bytes(p))
    print("public:\n" + c_bytes(y))
    if "-s" in sys.argv:
        print("private:\n" + c_bytes(s))


if __name__ == "__main__":
    main()
