// The vector ("MMX") loops 32 bytes a step; this file alone is built for AVX2
// and runs only where the processor reports it.
#include <immintrin.h>

#include "composekernels.h"

namespace zrcommon {
namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr int kBytes = 32;

    static V Load(const void *p) { return _mm256_loadu_si256(static_cast<const V *>(p)); }
    static void Store(void *p, V v) { _mm256_storeu_si256(static_cast<V *>(p), v); }
    static V Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static V Set1Pair(int even, int odd) { return _mm256_set1_epi32((odd << 16) | even); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V AndNot(V mask, V b) { return _mm256_andnot_si256(mask, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V AddSat(V a, V b) { return _mm256_adds_epu16(a, b); }
    static V SubSatU(V a, V b) { return _mm256_subs_epu16(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V CmpEq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    template <int n>
    static V Slli(V v) { return _mm256_slli_epi16(v, n); }
    template <int n>
    static V Srli(V v) { return _mm256_srli_epi16(v, n); }
    // Eight weights widened to 32-bit lanes, each copied into the lane's upper half.
    static V DupWeights(const WORD *p)
    {
        const V w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    }
    static V PairSums(V w)
    {
        const V swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5,
                                        10, 11, 8, 9, 14, 15, 12, 13);
        return _mm256_add_epi16(w, _mm256_shuffle_epi8(w, swap));
    }
    // Packing works within each 16-byte half: even bytes then odd bytes, interleaved back.
    static V Join(V even, V odd)
    {
        const V interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10,
                                              3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        return _mm256_shuffle_epi8(_mm256_packus_epi16(even, odd), interleave);
    }
};

} // namespace

const ComposeLoops kWideComposeLoops = MakeVectorLoops<Avx2>();
const bool kWideLoopsBuilt = true;

} // namespace zrcommon
