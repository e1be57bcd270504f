#include "SettingsTestSupport.h"
#include "settings/AudioSettings.h"
#include "settings/MixerSettings.h"
#include "settings/PracticeSettings.h"
#include "settings/Presets.h"
#include "settings/ViewModeSettings.h"

#include <gtest/gtest.h>

using namespace settingstest;

namespace
{
// Checks the written files with Python's own XML and JSON parsers: exact element
// names, attribute names and order, property names and order, value forms.
const char* checker = R"PY(
import json, sys, xml.etree.ElementTree as ET
folder = sys.argv[1]
def fail(msg):
    print(msg); sys.exit(1)

# The strip's attributes: today's sixteen first, then any the program has added since
# (argv[2], the program's own list, so a new parameter need not be written in here).
today = ["gain","pan","mute","solo","low","mid","high","lowHz","midHz","highHz","pitch",
         "threshold","ratio","reverb","bypass","compress"]
strip = sys.argv[2].split(",")
if strip[:16] != today: fail("strip attributes %r" % strip)
common = ["id"] + strip + ["limiter"]
cy = ["cyCurve","cyAttack","cySustain","cyHard","cyNormalize","cyOverlap"]
switches = {"mute","solo","bypass","compress","limiter","cyNormalize","cyOverlap"} | set(sys.argv[3].split(","))
presetValues = int(sys.argv[4])

raw = open(folder + "/mixer-v5.xml", "rb").read()
if not raw.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'): fail("mixer declaration")
root = ET.fromstring(raw)
if root.tag != "Mixer" or root.attrib: fail("mixer root")
kits = list(root)
if [k.tag for k in kits] != ["Kit", "Kit"]: fail("kit tags")
if [k.attrib for k in kits] != [{"kit": ""}, {"kit": "/kits/Jazz \u00f1"}]: fail("kit keys %r" % [k.attrib for k in kits])
for k in kits:
    chans = list(k)
    if [c.tag for c in chans] != ["Channel"] * 10: fail("channel tags")
    for i, c in enumerate(chans):
        want = common + (cy if i < 2 else [])
        if list(c.attrib.keys()) != want: fail("attributes of %d: %r" % (i, list(c.attrib.keys())))
        if c.get("id") != str(i) or (i < 2 and not c.get("cyHard").isdigit()): fail("integers")
        for n, v in c.attrib.items():
            if n in switches and v not in ("0", "1"): fail("switch %s=%s" % (n, v))
            if n not in switches and n not in ("id", "cyHard") and "." not in v: fail("decimal %s=%s" % (n, v))
            float(v)

audio = ET.parse(folder + "/audio-v4.xml").getroot()
if audio.tag != "DEVICESETUP" or audio.get("master") != "0.5" or audio.get("hiHatCC4") != "1": fail("audio %r" % audio.attrib)

practice = ET.parse(folder + "/practice.xml").getroot()
if practice.tag != "practice" or len(practice): fail("practice root")
if list(practice.attrib.keys()) != ["speed","bpm","volume","count","signature","metroFollow","accent","keepPitch","drumStemsMuted"]: fail("practice attributes")
if practice.attrib != {"speed":"100.0","bpm":"120.0","volume":"0.25","count":"1","signature":"4","metroFollow":"0","accent":"1","keepPitch":"0","drumStemsMuted":"0"}:
    fail("practice values %r" % practice.attrib)

if open(folder + "/visual-v81.txt", "rb").read() != b"classic": fail("view mode")

text = open(folder + "/preset.json", "rb").read()
if text.startswith(b"\xef\xbb\xbf") or b"\n" in text.replace(b"\r\n", b""): fail("preset bytes")
preset = json.loads(text, object_pairs_hook=lambda pairs: pairs)
if [p[0] for p in preset] != ["version", "limiter", "channels"]: fail("preset properties")
d = dict(preset)
if d["version"] != 1 or type(d["version"]) is not int or d["limiter"] is not False: fail("preset header")
chans = d["channels"]
if presetValues < 16 or len(chans) != 10 or any(len(c) != presetValues for c in chans): fail("preset shape")
for c in chans:
    if any(type(v) is not float for v in c[:12]) or any(type(v) is not bool for v in c[12:16]): fail("preset types %r" % c)
    if any(type(v) is not (bool if k == "t" else float) for v, k in zip(c, sys.argv[5])): fail("preset kinds %r" % c)
if chans[0][0] != 0.649999976158142: fail("preset number form %r" % chans[0][0])
print("ok")
)PY";
} // namespace

TEST (SettingsFiles, WrittenFilesParseWithAnIndependentParser)
{
    const auto python = juce::File ("/usr/bin/python3");
    if (! python.existsAsFile())
        GTEST_SKIP() << "python3 is not installed";

    TempDataFolder data;
    TestMix mix;
    mix.channels[0].gain = 0.65f;
    mix.limiter = false;
    ASSERT_TRUE (MixerSettings::save (data.file (appdata::mixerFile), juce::String::fromUTF8 ("/kits/Jazz \xc3\xb1"),
                                      mix.values()));
    ASSERT_TRUE (MixerSettings::save (data.file (appdata::mixerFile), {}, mix.values()));
    ASSERT_TRUE (MixerSettings::save (data.file (appdata::mixerFile), juce::String::fromUTF8 ("/kits/Jazz \xc3\xb1"),
                                      mix.values()));
    ASSERT_TRUE (AudioSettings::save (data.file (appdata::audioFile), nullptr, 0.5, true));
    ASSERT_TRUE (PracticeSettings().save (data.file (appdata::practiceFile)));
    ASSERT_TRUE (ViewModeSettings::saveViewMode (data.file (appdata::viewModeFile), false));
    ASSERT_TRUE (presets::savePresetFile (data.file ("preset"), mix.values()));

    const auto script = data.file ("check.py");
    ASSERT_TRUE (script.replaceWithText (checker));

    juce::StringArray stripNames, switchNames;
    juce::String presetKinds; // "d" a number, "t" a switch, in preset order
    for (const auto id : strip::presetOrder)
        presetKinds << (strip::parameter (id).kind == strip::Kind::toggle ? "t" : "d");
    for (const auto& p : strip::parameters)
    {
        stripNames.add (p.fileName);
        if (p.kind == strip::Kind::toggle)
            switchNames.add (p.fileName);
    }

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { python.getFullPathName(), script.getFullPathName(),
                                                    data.folder.getFullPathName(), stripNames.joinIntoString (","),
                                                    switchNames.joinIntoString (","),
                                                    juce::String (strip::presetValueCount), presetKinds }));
    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    EXPECT_EQ (output.trim(), "ok");
}
