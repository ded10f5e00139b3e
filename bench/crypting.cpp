// The message cipher's throughput in MB/s on 1 MiB and 64-byte buffers,
// enciphering and deciphering in place, beside the same cipher in ECB from
// OpenSSL's libcrypto (legacy provider) when it is there. Byte order differs
// (OpenSSL reads blocks big-endian), which costs it nothing here: only the
// speed is compared. The key schedule is measured too.
#include "util/crypting.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#ifdef VYL_BENCH_OPENSSL
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif

namespace {

// A linear congruential step with a fixed seed fills each byte from the top of the state, so every
// run ciphers the same data.
void Fill(std::vector<char>& buffer) {
  uint32_t x = 12345;
  for (char& c : buffer) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
}

void BM_Encrypt(benchmark::State& state) {
  Crypting cipher(0xF0E1D2C3, 0xB4A59687);
  std::vector<char> buffer(size_t(state.range(0)));
  Fill(buffer);
  // The buffer is ciphered in place again each iteration, so each pass works on the last pass's
  // output; only the time matters.
  for (auto _ : state) {
    cipher.Encrypt(buffer.size(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  // Bytes per iteration let the library report throughput.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encrypt)->Arg(64)->Arg(1 << 20);

void BM_Decrypt(benchmark::State& state) {
  Crypting cipher(0xF0E1D2C3, 0xB4A59687);
  std::vector<char> buffer(size_t(state.range(0)));
  Fill(buffer);
  for (auto _ : state) {
    // Deciphers data that was never enciphered; the speed does not depend on it.
    cipher.Decrypt(buffer.size(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Decrypt)->Arg(64)->Arg(1 << 20);

void BM_KeySchedule(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state) {
    // A new first key word each iteration, with the address kept live, keeps the whole schedule
    // inside the loop.
    Crypting cipher(seed++, 0xB4A59687);
    benchmark::DoNotOptimize(&cipher);
  }
}
BENCHMARK(BM_KeySchedule);

#ifdef VYL_BENCH_OPENSSL
void OpenSsl(benchmark::State& state, bool encrypt) {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  // The cipher is fetched only when the legacy provider loaded; otherwise the benchmark is
  // skipped.
  EVP_CIPHER* bf = legacy ? EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr) : nullptr;
  if (!bf) {
    state.SkipWithError("OpenSSL's legacy provider has no BF-ECB");
    return;
  }
  const unsigned char key[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The first init picks the cipher, so that the key length can be set to 16 before the second
  // init supplies the key.
  EVP_CipherInit_ex2(ctx, bf, nullptr, nullptr, encrypt ? 1 : 0, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx, 16);
  EVP_CipherInit_ex2(ctx, nullptr, key, nullptr, encrypt ? 1 : 0, nullptr);
  // Without padding, each update ciphers the whole buffer and holds no final block back.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<char> buffer(size_t(state.range(0)));
  Fill(buffer);
  for (auto _ : state) {
    int out = 0;
    auto* p = reinterpret_cast<unsigned char*>(buffer.data());
    EVP_CipherUpdate(ctx, p, &out, p, int(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(bf);
  OSSL_PROVIDER_unload(legacy);
  // The default provider is unloaded only if it loaded; legacy is known to be loaded once bf
  // exists.
  if (base) OSSL_PROVIDER_unload(base);
}
void BM_OpenSslEncrypt(benchmark::State& state) { OpenSsl(state, true); }
void BM_OpenSslDecrypt(benchmark::State& state) { OpenSsl(state, false); }
BENCHMARK(BM_OpenSslEncrypt)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_OpenSslDecrypt)->Arg(64)->Arg(1 << 20);
#endif

}  // namespace

BENCHMARK_MAIN();
