#include "session/StereoWavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TISKALON_WAV_SSE2 1
#else
#define TISKALON_WAV_SSE2 0
#endif

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include "engine/VoiceKernels.h"
#include <immintrin.h>
#define TISKALON_WAV_AVX2 1
#else
#define TISKALON_WAV_AVX2 0
#endif

namespace
{
#if TISKALON_WAV_AVX2
#define TISKALON_WAV_WIDE __attribute__ ((target ("avx2")))

/** |x| as an integer orders like the float; a value whose exponent bits are all ones is not
    finite, counts as 0 for the peak and adds 1 (a lane of -1, subtracted). */
TISKALON_WAV_WIDE inline void scanWide (__m256 x, __m256& peakLanes, __m256i& bad) noexcept
{
    const __m256i a = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7fffffff));
    const __m256i notFinite = _mm256_cmpgt_epi32 (a, _mm256_set1_epi32 (0x7f7fffff));
    peakLanes = _mm256_max_ps (peakLanes, _mm256_castsi256_ps (_mm256_andnot_si256 (notFinite, a)));
    bad = _mm256_sub_epi32 (bad, notFinite);
}

/** The frames of StereoWavWriter::write in groups of eight, with AVX2: interleaves them into
    out, raises peak to their largest finite |x| and counts the values that are not finite,
    as the SSE2 loop does four at a time. Returns the frames done (a multiple of 8). */
TISKALON_WAV_WIDE int interleaveWide (const float* left, const float* right, float* out, int n, float& peak,
                                      std::int64_t& nonFinite) noexcept
{
    __m256 peakLanes = _mm256_setzero_ps();
    __m256i bad = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
        scanWide (l, peakLanes, bad);
        scanWide (r, peakLanes, bad);
        // unpack works within each 128-bit half: l0 r0 l1 r1 | l4 r4 l5 r5 and l2 r2 l3 r3 | l6 r6 l7 r7.
        const __m256 low = _mm256_unpacklo_ps (l, r), high = _mm256_unpackhi_ps (l, r);
        _mm256_storeu_ps (out + 2 * i, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 2 * i + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }
    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, peakLanes);
    for (const float x : lanes)
        peak = std::max (peak, x);
    alignas (32) std::int32_t counts[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (counts), bad);
    for (const auto c : counts)
        nonFinite += c;
    return i;
}
#endif

/** Frames in the buffer: 512 KiB a write. */
constexpr size_t bufferFrames = 65536;

/** The header's size, the same for RIFF and RF64. */
constexpr int headerBytes = 104;

constexpr std::uint32_t chunkName (const char* name) noexcept
{
    return (std::uint32_t) (unsigned char) name[0] | ((std::uint32_t) (unsigned char) name[1] << 8)
           | ((std::uint32_t) (unsigned char) name[2] << 16) | ((std::uint32_t) (unsigned char) name[3] << 24);
}

struct HeaderBytes
{
    unsigned char bytes[headerBytes] {};
    int size = 0;

    void put32 (std::uint32_t v) noexcept
    {
        for (int i = 0; i < 4; ++i)
            bytes[size++] = (unsigned char) (v >> (8 * i));
    }
    void put16 (std::uint16_t v) noexcept
    {
        bytes[size++] = (unsigned char) v;
        bytes[size++] = (unsigned char) (v >> 8);
    }
    void put64 (std::uint64_t v) noexcept
    {
        put32 ((std::uint32_t) v);
        put32 ((std::uint32_t) (v >> 32));
    }
    void zeros (int n) noexcept { size += n; }
};
} // namespace

StereoWavWriter::StereoWavWriter (std::uint64_t rf64FromBytes) : rf64From (rf64FromBytes) {}

StereoWavWriter::~StereoWavWriter()
{
    close();
}

bool StereoWavWriter::open (const juce::File& file, double sampleRate)
{
    close();
    // A small stream buffer: the frames arrive in writes larger than it, which then go to
    // the file directly; only the header's few bytes pass through it.
    stream = std::make_unique<juce::FileOutputStream> (file, 256);
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
    {
        stream.reset();
        return false;
    }
    rate = sampleRate;
    buffer.resize (2 * bufferFrames);
    used = 0;
    framesWritten = 0;
    failed = false;
    peak = 0.0f;
    nonFinite = 0;
    return writeHeader();
}

bool StereoWavWriter::write (const float* left, const float* right, int n)
{
    if (stream == nullptr || failed)
        return false;

    while (n > 0)
    {
        const int m = (int) std::min<size_t> ((size_t) n, bufferFrames - used / 2);
        float* out = buffer.data() + used;
        int i = 0;
#if TISKALON_WAV_AVX2
        if (voicekernels::hasWideVectors())
            i = interleaveWide (left, right, out, m, peak, nonFinite);
#endif
#if TISKALON_WAV_SSE2
        // |x| as an integer orders like the float; a value whose exponent bits are all ones
        // is not finite, counts as 0 for the peak and adds 1 (a lane of -1, subtracted).
        const __m128i absMask = _mm_set1_epi32 (0x7fffffff), largestFinite = _mm_set1_epi32 (0x7f7fffff);
        __m128i peakLanes = _mm_setzero_si128(), bad = _mm_setzero_si128();
        const auto scan = [&] (__m128 x) noexcept
        {
            const __m128i a = _mm_and_si128 (_mm_castps_si128 (x), absMask);
            const __m128i notFinite = _mm_cmpgt_epi32 (a, largestFinite);
            const __m128i kept = _mm_andnot_si128 (notFinite, a);
            peakLanes = _mm_castps_si128 (_mm_max_ps (_mm_castsi128_ps (peakLanes), _mm_castsi128_ps (kept)));
            bad = _mm_sub_epi32 (bad, notFinite);
        };
        for (; i + 4 <= m; i += 4)
        {
            const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            scan (l);
            scan (r);
            _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (l, r));
            _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (l, r));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_castsi128_ps (peakLanes));
        peak = std::max (peak, std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3])));
        alignas (16) std::int32_t counts[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (counts), bad);
        nonFinite += (std::int64_t) counts[0] + counts[1] + counts[2] + counts[3];
#endif
        for (; i < m; ++i)
        {
            for (const float x : { left[i], right[i] })
            {
                if (! std::isfinite (x))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (x));
            }
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }

        used += 2 * (size_t) m;
        framesWritten += (std::uint64_t) m;
        left += m;
        right += m;
        n -= m;
        if (used == buffer.size() && ! flushBuffer())
            return false;
    }
    return true;
}

bool StereoWavWriter::flushBuffer()
{
    if (used > 0 && ! failed)
    {
        static_assert (sizeof (float) == 4, "32-bit float frames");
#if JUCE_BIG_ENDIAN
        for (size_t i = 0; i < used; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &buffer[i], 4);
            bits = juce::ByteOrder::swap (bits);
            std::memcpy (&buffer[i], &bits, 4);
        }
#endif
        failed = ! stream->write (buffer.data(), used * sizeof (float));
    }
    used = 0;
    return ! failed;
}

bool StereoWavWriter::writeHeader()
{
    // As the framework's writer lays it out for two channels without a channel layout of
    // 32-bit float data, without metadata chunks: a plain IEEE float format chunk after a
    // JUNK chunk that keeps room for the ds64 chunk and the longer format chunk of RF64.
    const std::uint64_t dataBytes = framesWritten * 8;
    const bool rf64 = dataBytes >= rf64From;
    const std::uint64_t riffSize = 4 + 8 + 40 + 8 + dataBytes + (8 + 28);

    HeaderBytes h;
    h.put32 (chunkName (rf64 ? "RF64" : "RIFF"));
    h.put32 (rf64 ? 0xffffffffu : (std::uint32_t) riffSize);
    h.put32 (chunkName ("WAVE"));
    if (rf64)
    {
        h.put32 (chunkName ("ds64"));
        h.put32 (28);
        h.put64 (riffSize);
        h.put64 (dataBytes);
        h.zeros (12);
        h.put32 (chunkName ("fmt "));
        h.put32 (40);
        h.put16 (0xfffe); // WAVE_FORMAT_EXTENSIBLE
    }
    else
    {
        h.put32 (chunkName ("JUNK"));
        h.put32 (28 + 24);
        h.zeros (28 + 24);
        h.put32 (chunkName ("fmt "));
        h.put32 (16);
        h.put16 (3); // WAVE_FORMAT_IEEE_FLOAT
    }
    h.put16 (2);
    h.put32 ((std::uint32_t) (int) rate);
    h.put32 ((std::uint32_t) (int) (8.0 * rate)); // bytes a second
    h.put16 (8);                                  // bytes a frame
    h.put16 (32);                                 // bits a sample
    if (rf64)
    {
        h.put16 (22); // size of the extension
        h.put16 (32); // valid bits
        h.put32 (0);  // no channel mask
        // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
        h.put32 (3);
        h.put16 (0);
        h.put16 (0x0010);
        for (const unsigned char b : { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 })
            h.bytes[h.size++] = b;
    }
    h.put32 (chunkName ("data"));
    h.put32 (rf64 ? 0xffffffffu : (std::uint32_t) dataBytes);
    jassert (h.size == headerBytes);

    // The header goes first; the frames follow it (or already do, at the close).
    if (! stream->setPosition (0) || ! stream->write (h.bytes, (size_t) h.size))
        failed = true;
    return ! failed;
}

bool StereoWavWriter::close()
{
    if (stream == nullptr)
        return ! failed;
    const bool ok = flushBuffer() && writeHeader();
    stream->flush();
    const bool flushed = ! stream->getStatus().failed();
    stream.reset();
    buffer = {};
    return ok && flushed;
}
