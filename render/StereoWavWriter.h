#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** Writes a stereo WAV file of 32-bit float frames: the same bytes as the framework's WAV
    writer made by createWriterFor (stream, rate, 2, 32, {}, 0), without its conversion
    and copies per sample. The two channels are interleaved straight into a large buffer,
    which goes to the file in one write; the same pass takes the output's peak and counts
    the values that are not finite. Files of 4 GiB of frames or more get the RF64 header,
    as the framework's writer gives them. */
class StereoWavWriter
{
public:
    /** rf64FromBytes: the data size from which the header is RF64 (tests make it small). */
    explicit StereoWavWriter (std::uint64_t rf64FromBytes = 0x100000000ull);
    ~StereoWavWriter();

    /** Creates or replaces file and writes the header of an empty file; false if it
        cannot be written. */
    bool open (const juce::File& file, double sampleRate);

    /** Appends n frames; false when writing failed. */
    bool write (const float* left, const float* right, int n);

    /** Writes what is buffered and the final header, and closes the file; false when
        writing failed. */
    bool close();

    /** The largest finite |x| written so far, and how many values were not finite. */
    float getPeak() const noexcept { return peak; }
    std::int64_t getNonFiniteCount() const noexcept { return nonFinite; }

private:
    bool flushBuffer();
    bool writeHeader();

    std::uint64_t rf64From;
    std::unique_ptr<juce::FileOutputStream> stream;
    double rate = 0.0;
    std::vector<float> buffer; // interleaved frames not yet written
    size_t used = 0;           // floats of buffer in use
    std::uint64_t framesWritten = 0;
    bool failed = false;
    float peak = 0.0f;
    std::int64_t nonFinite = 0;
};
