#include "render/StereoWavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dsp/Kernels.h"

namespace
{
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
        // The frames interleaved, their largest finite |x| and the values not finite counted.
        dsp::kernels().interleave (left, right, buffer.data() + used, m, peak, nonFinite);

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
