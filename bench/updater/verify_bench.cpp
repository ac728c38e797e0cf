// Signature check of a 100 MiB package: minisign's prehashed form against BLAKE2b-512 alone.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "shell/services/updater/minisign.h"

namespace {

// 100 MiB, that is 104,857,600 bytes.
constexpr std::size_t kPackageBytes = 100u << 20;

// sodium_base64_encoded_len counts the terminating NUL; pop_back drops it so the string holds only
// the encoded characters.
std::string b64(const unsigned char* data, std::size_t len) {
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}
std::string b64(const std::string& s) {
    return b64(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

struct Signed {
    std::vector<std::uint8_t> package;
    std::string key_text, sig_text;  // as the settings and the manifest carry them
};

// Built once on first use and shared by both benchmarks. The first benchmark to run pays for the
// 100 MiB random fill and the hash, outside its timed loop.
const Signed& fixture() {
    static const Signed s = [] {
        if (sodium_init() < 0) std::abort();
        Signed out;
        out.package.resize(kPackageBytes);
        randombytes_buf(out.package.data(), out.package.size());
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        unsigned char key_id[8];
        randombytes_buf(key_id, sizeof key_id);

        // The public key blob is "Ed", the 8-byte key id and the 32-byte public key, 42 bytes in
        // all. The key text is the base64 of a two-line text whose second line encodes that blob.
        std::string key_bytes = "Ed" + std::string(reinterpret_cast<char*>(key_id), 8) +
                                std::string(reinterpret_cast<char*>(pk), 32);
        out.key_text = b64("untrusted comment: bench key\n" + b64(key_bytes) + "\n");

        // The prehashed form signs the 64-byte BLAKE2b-512 digest of the package, not the package
        // itself.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, out.package.data(), out.package.size(), nullptr,
                           0);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
        const std::string comment = "timestamp:0\tfile:package.msi\tprehashed";
        // The global signature covers the 64-byte file signature followed by the trusted comment
        // text.
        std::string global_msg = std::string(reinterpret_cast<char*>(sig), 64) + comment;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr,
                             reinterpret_cast<const unsigned char*>(global_msg.data()),
                             global_msg.size(), sk);
        // The signature blob is "ED", marking the prehashed algorithm, then the same key id and
        // the 64-byte signature, 74 bytes in all.
        std::string sig_bytes = "ED" + std::string(reinterpret_cast<char*>(key_id), 8) +
                                std::string(reinterpret_cast<char*>(sig), 64);
        out.sig_text =
            b64("untrusted comment: bench signature\n" + b64(sig_bytes) +
                "\ntrusted comment: " + comment + "\n" + b64(global, sizeof global) + "\n");
        return out;
    }();
    return s;
}

void BM_VerifyPrehashed(benchmark::State& state) {
    const Signed& s = fixture();
    for (auto _ : state) {
        auto r = updater::verify_minisign(s.key_text, s.sig_text, s.package);
        // A failed check marks the run as failed with the returned message.
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_Blake2bOnly(benchmark::State& state) {
    const Signed& s = fixture();
    unsigned char digest[crypto_generichash_BYTES_MAX];
    for (auto _ : state) {
        crypto_generichash(digest, sizeof digest, s.package.data(), s.package.size(), nullptr, 0);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

}  // namespace

// The hash alone is registered first, so it runs first and builds the fixture.
BENCHMARK(BM_Blake2bOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
