#!/bin/sh
# Prints the SipHash rows of siphash_test.cpp, computed by OpenSSL's own implementation:
# key 00..0f, message 00..(len-1), 128-bit output as bytes. The 2-4 rows must also agree with
# the authors' published 128-bit vectors (vectors_sip128), which the test's first rows copy.
set -eu
for rounds in "2 4" "1 3"; do
    set -- $rounds
    for len in 0 1 7 8 15 16 63; do
        msg=$(i=0; while [ $i -lt $len ]; do printf '\\%03o' $i; i=$((i + 1)); done)
        mac=$(printf "$msg" | openssl mac -macopt hexkey:000102030405060708090a0b0c0d0e0f \
            -macopt size:16 -macopt c-rounds:$1 -macopt d-rounds:$2 SIPHASH)
        echo "{$1, $2, $len, \"$(echo "$mac" | tr A-F a-f)\"},"
    done
done
