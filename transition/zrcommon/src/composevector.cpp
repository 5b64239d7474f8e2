// The vector ("MMX") loops 16 bytes a step with SSE2.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "composekernels.h"

namespace zrcommon {
namespace {

#if defined(__SSE2__)
// Supplies the 16-byte lane operations from which the kernel templates build the vector loop set,
// eight 16-bit lanes at a time. A kernel loads pixels and weights, multiplies and adds in lanes,
// and Join packs the results back into bytes.
struct Sse2 {
    using V = __m128i;
    static constexpr int kBytes = 16;

    // Unaligned access is needed, as line starts follow arbitrary byte skips.
    static V Load(const void *p) { return _mm_loadu_si128(static_cast<const V *>(p)); }
    static void Store(void *p, V v) { _mm_storeu_si128(static_cast<V *>(p), v); }
    static V Set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    // The odd value lands in the upper lane; even must fit 16 bits unsigned or it would spill into
    // it.
    static V Set1Pair(int even, int odd) { return _mm_set1_epi32((odd << 16) | even); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V mask, V b) { return _mm_andnot_si128(mask, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V AddSat(V a, V b) { return _mm_adds_epu16(a, b); }
    static V SubSatU(V a, V b) { return _mm_subs_epu16(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V CmpEq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    template <int n>
    static V Slli(V v) { return _mm_slli_epi16(v, n); }
    template <int n>
    static V Srli(V v) { return _mm_srli_epi16(v, n); }
    // Reads just 8 bytes, the four weights of this step, and yields w0 w0 w1 w1 and so on.
    static V DupWeights(const WORD *p)
    {
        const V w = _mm_loadl_epi64(reinterpret_cast<const V *>(p));
        return _mm_unpacklo_epi16(w, w);
    }
    static V PairSums(V w)
    {
        // 0xB1 swaps neighbouring lanes, so weights 1024 and 3072 both become 4096.
        return _mm_add_epi16(w, _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1));
    }
    static V Join(V even, V odd)
    {
        // Packing reads lanes as signed, so sums must stay below 32768 or they would turn into 0.
        const V bytes = _mm_packus_epi16(even, odd); // even bytes, then odd bytes
        return _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    }
};
#endif

} // namespace

#if defined(__SSE2__)
const ComposeLoops kVectorComposeLoops = MakeVectorLoops<Sse2>();
#else
// Without a vector unit the vector level runs the plain loops.
const ComposeLoops kVectorComposeLoops = {ComposeRgbqPlain,   ComposeYuy2Plain,   BorderRgbqPlain,
                                          BorderYuy2Plain,    AddBorderRgbqPlain, AddBorderYuy2Plain};
#endif

#if !defined(ZRCOMMON_WIDE_LOOPS)
// Must follow the definition it copies, since initialisation runs in order within a file.
const ComposeLoops kWideComposeLoops = kVectorComposeLoops;
const bool kWideLoopsBuilt = false;
#endif

} // namespace zrcommon
