#include "kits/KitLoader.h"
#include "tests/kits/KitFixtures.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kitfixtures;

namespace
{
juce::File layerDir (const juce::File& kit, int s, int l)
{
    return kit.getChildFile (kits::slotFolderName (s)).getChildFile (kits::layerFolderName (l));
}

std::vector<int> framesOf (const std::vector<SampleEntry>& list)
{
    std::vector<int> n;
    for (auto& e : list)
        n.push_back (e.numFrames());
    return n;
}
} // namespace

TEST (KitLoader, FolderNamesFollowSlotAndLayerOrder)
{
    const char* expected[] = { "crash1", "crash2", "hihat", "ride",  "tom1",       "tom2",
                               "snare",  "tom3",   "kick",  "pedal", "hihat_open", "hihat_half" };
    for (int s = 0; s < slot::count; ++s)
        EXPECT_STREQ (kits::slotFolderName (s), expected[s]);
    EXPECT_STREQ (kits::layerFolderName (layer::soft), "soft");
    EXPECT_STREQ (kits::layerFolderName (layer::medium), "medium");
    EXPECT_STREQ (kits::layerFolderName (layer::hard), "hard");
}

TEST (KitLoader, WavExtensionRule)
{
    struct Case
    {
        const char* name;
        bool wav;
    } cases[] = { { "a.wav", true },       { "A.WAV", true },   { "x.Wav", true }, { "a.b.wav", true },
                  { "..wav", true },       { ".wav", false },   { "...", false },  { "wav", false },
                  { "a.wav.txt", false },  { "a.wave", false }, { "a.wa", false }, { "a.aiff", false },
                  { "\xc3\xa9.WAV", true } };
    for (auto& c : cases)
        EXPECT_EQ (kits::hasWavExtension (juce::String::fromUTF8 (c.name)), c.wav) << c.name;
}

TEST (KitLoader, IsKitFolderNeedsAWavFileDirectlyInALayerFolder)
{
    struct Case
    {
        const char* file; // relative path of the only file in the candidate folder, or null
        bool isKit;
    } cases[] = {
        { nullptr, false },
        { "snare/hard/01.wav", true },
        { "hihat_half/soft/X.WAV", true },
        { "snare/hard/.wav", false },
        { "snare/hard/deeper/01.wav", false },
        { "snare/01.wav", false },
        { "snare/loud/01.wav", false },
        { "cowbell/hard/01.wav", false },
        { "snare/hard/01.wav.txt", false },
        { "01.wav", false },
    };

    for (auto& c : cases)
    {
        TempFolder t;
        if (c.file != nullptr)
        {
            ASSERT_TRUE ((t / c.file).create().wasOk());
        }
        EXPECT_EQ (kits::isKitFolder (t.get()), c.isKit) << (c.file != nullptr ? c.file : "(empty)");
    }

    TempFolder t;
    (t / "kick/soft/dir.wav").createDirectory(); // a directory named like a WAV is not a file
    EXPECT_FALSE (kits::isKitFolder (t.get()));
    EXPECT_FALSE (kits::isKitFolder (t / "missing"));
    EXPECT_FALSE (kits::isKitFolder (juce::File()));
    ASSERT_TRUE ((t / "plain.txt").create().wasOk());
    EXPECT_FALSE (kits::isKitFolder (t / "plain.txt"));
}

TEST (KitLoader, KeepsTheFirstEightAcceptedFilesInCodePointOrder)
{
    TempFolder t;
    const auto dir = layerDir (t.get(), 6, layer::hard);
    // File k is 100 + k frames long, so the entries tell which files were taken.
    for (int k = 1; k <= 10; ++k)
        ASSERT_TRUE (writeHit (dir.getChildFile (juce::String (k) + ".wav"), 100 + k));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (r.accepted, 8);
    EXPECT_EQ (r.message, "8 samples cargados");
    // "10.wav" sorts before "2.wav"; 8.wav and 9.wav are left out.
    EXPECT_EQ (framesOf (r.bank.lists[6][layer::hard]), (std::vector<int> { 101, 110, 102, 103, 104, 105, 106, 107 }));
}

TEST (KitLoader, RejectedFilesDoNotTakeAPlaceAmongTheEight)
{
    TempFolder t;
    const auto dir = layerDir (t.get(), 8, layer::soft);
    for (int k = 1; k <= 9; ++k)
        ASSERT_TRUE (writeHit (dir.getChildFile (juce::String (k) + ".wav"), 100 + k));
    ASSERT_TRUE (writeWav (dir.getChildFile ("3.wav"), { std::vector<float> (500, 0.0f) }, 48000.0));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (framesOf (r.bank.lists[8][layer::soft]), (std::vector<int> { 101, 102, 104, 105, 106, 107, 108, 109 }));
}

#if ! JUCE_WINDOWS
// A FIFO named as a sample (the kits folder is in the data folder) is rejected without
// blocking the loading worker in its open.
TEST (KitLoader, AFifoNamedAsASampleIsRejectedWithoutBlocking)
{
    TempFolder t;
    const auto dir = layerDir (t.get(), 2, layer::soft);
    ASSERT_TRUE (writeHit (dir.getChildFile ("1.wav"), 101));
    ASSERT_EQ (::mkfifo (dir.getChildFile ("2.wav").getFullPathName().toRawUTF8(), 0600), 0);

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (r.accepted, 1);
    EXPECT_EQ (framesOf (r.bank.lists[2][layer::soft]), (std::vector<int> { 101 }));
}
#endif

TEST (KitLoader, ParallelLoadBuildsTheBankOfASerialOne)
{
    // Every slot and layer with its own number of files, mono and stereo, rates, and
    // rejected files early in a layer so that later files must move up among the eight.
    TempFolder t;
    int expectedTotal = 0;
    for (int s = 0; s < slot::count; ++s)
        for (int l = 0; l < layer::count; ++l)
        {
            const int files = (s * 3 + l) % 12;
            const auto dir = layerDir (t.get(), s, l);
            int accepted = 0;
            for (int k = 0; k < files; ++k)
            {
                const auto file = dir.getChildFile ("f" + juce::String (k).paddedLeft ('0', 2) + ".wav");
                if ((k + s) % 4 == 1)
                {
                    ASSERT_TRUE (dir.createDirectory() && file.replaceWithText ("not audio"));
                    continue;
                }
                const int frames = 300 + 37 * s + 11 * l + k;
                const auto a = hit (frames, 0.1f + 0.07f * (float) k), b = hit (frames, 0.3f, 44100.0, 90.0 + s);
                ASSERT_TRUE (writeWav (file, (k % 2 == 0) ? std::vector<std::vector<float>> { a }
                                                          : std::vector<std::vector<float>> { a, b },
                                       k % 3 == 0 ? 44100.0 : 48000.0, 16));
                accepted += accepted < kits::maxSamplesPerLayer ? 1 : 0;
            }
            expectedTotal += accepted;
        }

    const auto serial = kits::readKitSamples (t.get(), 1);
    ASSERT_EQ (serial.accepted, expectedTotal);
    for (int workers : { 2, 4, 7 })
    {
        const auto parallel = kits::readKitSamples (t.get(), workers);
        EXPECT_EQ (parallel.message, serial.message);
        for (int s = 0; s < slot::count; ++s)
            for (int l = 0; l < layer::count; ++l)
            {
                const auto& a = serial.bank.lists[(size_t) s][(size_t) l];
                const auto& b = parallel.bank.lists[(size_t) s][(size_t) l];
                ASSERT_EQ (a.size(), b.size()) << s << "/" << l;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    EXPECT_EQ (a[i].left, b[i].left);
                    EXPECT_EQ (a[i].right, b[i].right);
                    EXPECT_EQ (a[i].mono, b[i].mono);
                    EXPECT_EQ (a[i].sampleRate, b[i].sampleRate);
                    EXPECT_EQ (a[i].loudness, b[i].loudness);
                    EXPECT_EQ (a[i].peak, b[i].peak);
                    EXPECT_EQ (a[i].gain, b[i].gain) << s << "/" << l << " entry " << i << ", " << workers << " workers";
                }
            }
    }
}

TEST (KitLoader, NameOrderIsCaseSensitiveCodePointOrder)
{
    TempFolder t;
    const auto dir = layerDir (t.get(), 3, layer::medium);
    ASSERT_TRUE (writeHit (dir.getChildFile ("b.wav"), 103));
    ASSERT_TRUE (writeHit (dir.getChildFile ("B.wav"), 102));
    ASSERT_TRUE (writeHit (dir.getChildFile ("a.WAV"), 101));
    ASSERT_TRUE (writeHit (dir.getChildFile (juce::String::fromUTF8 ("\xc3\xa9.wav")), 104));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (framesOf (r.bank.lists[3][layer::medium]), (std::vector<int> { 102, 101, 103, 104 }));
}

TEST (KitLoader, FillsSlotsAndLayersFromTheirFolders)
{
    TempFolder t;
    ASSERT_TRUE (writeHit (t / "snare/hard/01.wav", 200));
    ASSERT_TRUE (writeHit (t / "snare/hard/02.wav", 201));
    ASSERT_TRUE (writeHit (t / "hihat_open/medium/x.wav", 300));
    ASSERT_TRUE (writeHit (t / "snare/hard/nested/03.wav", 202)); // not searched
    ASSERT_TRUE ((t / "snare/hard/notes.txt").replaceWithText ("not audio"));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (r.message, "3 samples cargados");
    EXPECT_EQ (r.bank.totalSamples(), 3);
    EXPECT_EQ (framesOf (r.bank.lists[6][layer::hard]), (std::vector<int> { 200, 201 }));
    EXPECT_EQ (framesOf (r.bank.lists[slot::openHiHat][layer::medium]), (std::vector<int> { 300 }));
}

TEST (KitLoader, MonoGivesTheSameDataOnBothSidesAndExtraChannelsAreIgnored)
{
    TempFolder t;
    auto a = hit (1000, 0.5f), b = hit (1000, 0.25f, 48000.0, 400.0), c = hit (1000, 0.9f, 48000.0, 50.0);
    ASSERT_TRUE (writeWav (t / "kick/soft/mono.wav", { a }, 48000.0, 32));
    ASSERT_TRUE (writeWav (t / "kick/medium/stereo.wav", { a, b }, 44100.0, 32));
    ASSERT_TRUE (writeWav (t / "kick/hard/three.wav", { b, a, c }, 96000.0, 32));

    auto r = kits::readKitSamples (t.get());
    ASSERT_EQ (r.accepted, 3);
    auto& mono = r.bank.lists[8][layer::soft][0];
    EXPECT_EQ (mono.left, a);
    // Stored once: the right side plays the left data.
    EXPECT_TRUE (mono.mono);
    EXPECT_TRUE (mono.right.empty());
    EXPECT_EQ (std::vector<float> (mono.rightData(), mono.rightData() + mono.stereoFrames()), a);
    EXPECT_EQ (mono.sampleRate, 48000.0);

    auto& stereo = r.bank.lists[8][layer::medium][0];
    EXPECT_EQ (stereo.left, a);
    EXPECT_FALSE (stereo.mono);
    EXPECT_EQ (stereo.right, b);
    EXPECT_EQ (stereo.sampleRate, 44100.0); // no conversion at load time

    auto& three = r.bank.lists[8][layer::hard][0];
    EXPECT_EQ (three.left, b);
    EXPECT_EQ (three.right, a);
}

TEST (KitLoader, LengthLimits)
{
    struct Case
    {
        double rate;
        int frames;
        bool accepted;
    } cases[] = {
        { 44100.0, 441000, true },   { 44100.0, 441001, false }, // ten seconds
        { 96000.0, 960000, true },   { 96000.0, 960001, false }, { 192000.0, 960000, true },
        { 192000.0, 960001, false }, // 960000 frames even below ten seconds
        { 48000.0, 2, true },        { 48000.0, 1, false },      { 48000.0, 0, false },
    };

    for (auto& c : cases)
    {
        TempFolder t;
        std::vector<float> x ((size_t) c.frames, 0.25f);
        ASSERT_TRUE (writeWav (t / "ride/hard/x.wav", { x }, c.rate));
        auto r = kits::readKitSamples (t.get());
        EXPECT_EQ (r.accepted, c.accepted ? 1 : 0) << c.rate << " Hz, " << c.frames << " frames";
        if (c.accepted)
        {
            EXPECT_EQ (r.bank.lists[3][layer::hard][0].numFrames(), c.frames);
        }
    }
}

TEST (KitLoader, SilentAndNonFiniteFilesAreRejected)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        std::vector<float> data;
    } cases[] = {
        { "digital silence", std::vector<float> (4800, 0.0f) },
        { "peak below 0.00001", std::vector<float> (4800, 0.000005f) },
        { "NaN", { 0.5f, 0.2f, nan, 0.1f } },
        { "infinity", { 0.5f, -inf, 0.3f, 0.1f } },
    };

    for (auto& c : cases)
    {
        TempFolder t;
        ASSERT_TRUE (writeWav (t / "tom1/soft/x.wav", { c.data }, 48000.0, 32));
        auto r = kits::readKitSamples (t.get());
        EXPECT_EQ (r.accepted, 0) << c.what;
        EXPECT_EQ (r.message, "No se encontraron WAV compatibles") << c.what;
    }
}

TEST (KitLoader, CorruptTruncatedAndForeignFilesAreSkipped)
{
    TempFolder t;
    const auto dir = layerDir (t.get(), 4, layer::medium);
    ASSERT_TRUE (writeHit (dir.getChildFile ("good.wav"), 48000));

    // Truncated: a valid header whose data chunk promises more than the file holds.
    juce::MemoryBlock whole;
    ASSERT_TRUE (dir.getChildFile ("good.wav").loadFileAsData (whole));
    ASSERT_TRUE (dir.getChildFile ("a-truncated.wav").replaceWithData (whole.getData(), whole.getSize() / 2));
    ASSERT_TRUE (dir.getChildFile ("b-header-only.wav").replaceWithData (whole.getData(), 44));

    juce::Random rng (42);
    juce::MemoryBlock noise (20000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) rng.nextInt (256);
    ASSERT_TRUE (dir.getChildFile ("c-noise.wav").replaceWithData (noise.getData(), noise.getSize()));
    ASSERT_TRUE (dir.getChildFile ("d-text.wav").replaceWithText ("RIFF this is not a wave file"));
    ASSERT_TRUE (dir.getChildFile ("e-empty.wav").create().wasOk());

    // An encoding tag no reader knows, inside an otherwise intact file.
    auto garbled = whole;
    const auto* bytes = static_cast<const char*> (garbled.getData());
    const std::string tag ("fmt ");
    const auto fmt = (size_t) (std::search (bytes, bytes + garbled.getSize(), tag.begin(), tag.end()) - bytes);
    ASSERT_LT (fmt + 10, garbled.getSize());
    garbled[fmt + 8] = garbled[fmt + 9] = (char) 0xff;
    ASSERT_TRUE (dir.getChildFile ("f-bad-format.wav").replaceWithData (garbled.getData(), garbled.getSize()));

    // A readable file in another format is ignored by its name.
    {
        auto out = std::make_unique<juce::FileOutputStream> (dir.getChildFile ("g.aiff"));
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        out.release();
        auto x = hit (1000);
        const float* p = x.data();
        w->writeFromFloatArrays (&p, 1, 1000);
    }

    // Another format under a .wav name is not decoded: only the WAV reader is used.
    ASSERT_TRUE (dir.getChildFile ("g.aiff").copyFileTo (dir.getChildFile ("h-aiff-inside.wav")));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (r.message, "1 samples cargados");
    EXPECT_EQ (framesOf (r.bank.lists[4][layer::medium]), (std::vector<int> { 48000 }));

    dir.getChildFile ("good.wav").deleteFile();
    auto none = kits::readKitSamples (t.get());
    EXPECT_EQ (none.message, "No se encontraron WAV compatibles");
    EXPECT_EQ (none.bank.totalSamples(), 0);
}

// Found by fuzzing: a header claiming 47872 channels of 32-bit float made the framework's
// WAV reader loop forever (a frame wider than its buffer), which hung the kit load.
TEST (KitLoader, AFrameWiderThanTheReadersBufferIsSkipped)
{
    static const unsigned char wide[] = { 0x52, 0x49, 0x46, 0x46, 0x64, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66,
                                          0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xbb, 0x00, 0x80,
                                          0x02, 0x00, 0x00, 0xdc, 0x05, 0x00, 0x08, 0x00, 0x20, 0x00, 0x64, 0x61, 0x74,
                                          0x61, 0x40, 0x61, 0x74, 0x61, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x80, 0xbe, 0x00, 0x00, 0x80, 0xbe, 0x8c, 0x0f, 0x2f, 0xbe, 0x00,
                                          0x00, 0x80, 0xbe, 0x46, 0x30, 0xa8, 0x3e, 0x00, 0x00, 0x80, 0xbe };

    TempFolder t;
    const auto dir = layerDir (t.get(), 6, layer::hard);
    ASSERT_TRUE (writeHit (dir.getChildFile ("good.wav"), 4800));
    ASSERT_TRUE (dir.getChildFile ("wide.wav").replaceWithData (wide, sizeof (wide)));

    auto r = kits::readKitSamples (t.get());
    EXPECT_EQ (r.message, "1 samples cargados");
}

TEST (KitLoader, NothingUsableGivesTheNoSamplesMessage)
{
    TempFolder t;
    EXPECT_EQ (kits::readKitSamples (t.get()).message, "No se encontraron WAV compatibles");
    EXPECT_EQ (kits::readKitSamples (t / "missing").message, "No se encontraron WAV compatibles");
    EXPECT_EQ (kits::readKitSamples (juce::File()).message, "No se encontraron WAV compatibles");
    EXPECT_FALSE (kits::isLoadSuccess ("No se encontraron WAV compatibles"));
    EXPECT_TRUE (kits::isLoadSuccess ("37 samples cargados"));
}

//==============================================================================
TEST (AttackAnalysis, RmsOfBothChannelsOverEightyMillisecondsFromTheOnset)
{
    const double sr = 1000.0; // window of 80 frames
    std::vector<float> l (400, 0.0f), r (400, 0.0f);
    l[10] = 0.0002f;               // below 3 % of the peak: not yet the onset
    for (int i = 50; i < 130; ++i) // the 80-frame window from the onset
    {
        l[(size_t) i] = 0.6f;
        r[(size_t) i] = -0.3f;
    }
    l[50] = 1.0f; // peak, and onset as the first frame at or above 0.03
    for (int i = 130; i < 400; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.9f; // after the window: counts for the peak only

    auto a = kits::analyseAttack (l.data(), r.data(), 400, sr);
    EXPECT_FLOAT_EQ (a.peak, 1.0f);
    const double sum = 1.0 + 79 * 0.36 + 80 * 0.09;
    EXPECT_NEAR (a.loudness, std::sqrt (sum / 160.0), 1e-6);
}

TEST (AttackAnalysis, ShortTailAndDegenerateInput)
{
    // The window shrinks to what is left after the onset.
    std::vector<float> l { 0.0f, 0.0f, 0.5f, 0.5f }, r { 0.0f, 0.0f, -0.5f, 0.5f };
    auto a = kits::analyseAttack (l.data(), r.data(), 4, 48000.0);
    EXPECT_FLOAT_EQ (a.peak, 0.5f);
    EXPECT_FLOAT_EQ (a.loudness, 0.5f);

    // Peak found anywhere, including the right channel and a negative value past vector width.
    std::vector<float> quiet (1000, 0.01f), loud (1000, 0.01f);
    loud[997] = -0.75f;
    EXPECT_FLOAT_EQ (kits::analyseAttack (quiet.data(), loud.data(), 1000, 48000.0).peak, 0.75f);

    EXPECT_EQ (kits::analyseAttack (l.data(), r.data(), 1, 48000.0).peak, 0.0f);
    EXPECT_EQ (kits::analyseAttack (l.data(), r.data(), 4, 0.0).loudness, 0.0f);
    EXPECT_EQ (kits::analyseAttack (l.data(), r.data(), 4, std::numeric_limits<double>::infinity()).peak, 0.0f);
    std::vector<float> tiny (100, 0.00001f);
    EXPECT_EQ (kits::analyseAttack (tiny.data(), tiny.data(), 100, 48000.0).peak, 0.0f);
}

//==============================================================================
namespace
{
SampleEntry entry (float loudness, float peak)
{
    SampleEntry e;
    e.loudness = loudness;
    e.peak = peak;
    e.gain = -1.0f; // so every entry visibly receives a gain
    return e;
}
} // namespace

TEST (Balancing, GainsBringEverySampleToTheReference)
{
    struct Case
    {
        const char* what;
        std::array<std::vector<std::pair<float, float>>, 3> layers; // soft, medium, hard: {loudness, peak}
        double reference;
        std::array<std::vector<float>, 3> gains;
    } cases[] = {
        { "two hard samples: the median",
          { { {}, {}, { { 0.1f, 0.5f }, { 0.2f, 0.9f } } } },
          0.15,
          { { {}, {}, { 1.5f, 0.75f } } } },
        { "gain cap 8 through a quiet soft sample",
          { { { { 0.01f, 0.02f } }, {}, { { 0.2f, 0.25f } } } },
          0.08,
          { { { 8.0f }, {}, { 0.4f } } } },
        { "peak cap 0.98",
          { { {}, { { 0.05f, 0.5f } }, { { 0.1f, 0.9f } } } },
          0.098,
          { { {}, { 1.96f }, { 0.98f } } } },
        { "only soft samples: odd median",
          { { { { 0.05f, 0.2f }, { 0.3f, 0.6f }, { 0.1f, 0.4f } }, {}, {} } },
          0.1,
          { { { 2.0f, 1.0f / 3.0f, 1.0f }, {}, {} } } },
        { "medium decides when hard is empty; even median",
          { { { { 0.01f, 0.05f } }, { { 0.2f, 0.5f }, { 0.4f, 0.8f } }, {} } },
          0.08,
          { { { 8.0f }, { 0.4f, 0.2f }, {} } } },
    };

    for (auto& c : cases)
    {
        std::array<std::vector<SampleEntry>, layer::count> lists;
        for (size_t l = 0; l < 3; ++l)
            for (auto [loud, peak] : c.layers[l])
                lists[l].push_back (entry (loud, peak));

        EXPECT_NEAR (kits::referenceLoudness (lists), c.reference, 1e-6) << c.what;
        kits::balanceSlot (lists);
        for (size_t l = 0; l < 3; ++l)
        {
            ASSERT_EQ (lists[l].size(), c.gains[l].size()) << c.what;
            for (size_t i = 0; i < lists[l].size(); ++i)
            {
                auto& e = lists[l][i];
                EXPECT_NEAR (e.gain, c.gains[l][i], 1e-5) << c.what << " layer " << l << " entry " << i;
                EXPECT_LE (e.gain, 8.0f + 1e-5f);
                EXPECT_LE (e.gain * e.peak, 0.98f + 1e-5f);
                EXPECT_NEAR (e.gain * e.loudness, c.reference, 1e-5);
            }
        }
    }
}

TEST (Balancing, InvalidEntriesKeepUnityGainAndDoNotVote)
{
    std::array<std::vector<SampleEntry>, layer::count> lists;
    lists[layer::hard].push_back (entry (std::numeric_limits<float>::quiet_NaN(), 0.5f));
    lists[layer::hard].push_back (entry (0.0000005f, 0.5f));
    lists[layer::medium].push_back (entry (0.2f, 0.5f));

    EXPECT_NEAR (kits::referenceLoudness (lists), 0.2, 1e-7);
    kits::balanceSlot (lists);
    EXPECT_EQ (lists[layer::hard][0].gain, 1.0f);
    EXPECT_EQ (lists[layer::hard][1].gain, 1.0f);
    EXPECT_NEAR (lists[layer::medium][0].gain, 1.0f, 1e-6);

    std::array<std::vector<SampleEntry>, layer::count> none;
    none[layer::soft].push_back (entry (0.1f, 0.000001f));
    EXPECT_EQ (kits::referenceLoudness (none), 0.0);
    kits::balanceSlot (none);
    EXPECT_EQ (none[layer::soft][0].gain, 1.0f);
}

TEST (Balancing, AppliedPerSlotWhenAKitIsRead)
{
    TempFolder t;
    // Two snare layers of different loudness, and a lone kick: each slot balanced on its own.
    ASSERT_TRUE (writeWav (t / "snare/hard/a.wav", { std::vector<float> (4800, 0.4f) }, 48000.0, 32));
    ASSERT_TRUE (writeWav (t / "snare/soft/a.wav", { std::vector<float> (4800, 0.1f) }, 48000.0, 32));
    ASSERT_TRUE (writeWav (t / "kick/medium/a.wav", { std::vector<float> (4800, 0.05f) }, 48000.0, 32));

    auto r = kits::readKitSamples (t.get());
    ASSERT_EQ (r.accepted, 3);
    auto& hard = r.bank.lists[6][layer::hard][0];
    auto& soft = r.bank.lists[6][layer::soft][0];
    auto& kick = r.bank.lists[8][layer::medium][0];
    EXPECT_NEAR (hard.loudness, 0.4f, 1e-6);
    EXPECT_NEAR (hard.peak, 0.4f, 1e-6);
    EXPECT_NEAR (hard.gain, 1.0f, 1e-5);
    EXPECT_NEAR (soft.gain, 4.0f, 1e-5);
    EXPECT_NEAR (kick.gain, 1.0f, 1e-5);
}
