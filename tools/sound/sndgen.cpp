// ks_sndgen: the game's own sounds, made at build time.
//
//   ks_sndgen sounds <archive> <work folder>
//       Synthesises every sound of the table below, encodes each with the
//       lame command (run as an outside program: nothing here links it),
//       decodes the result with our own layer III decoder to find the trim,
//       and stores "AMP" + the trim counts + the MP3 data as the sound's
//       archive file (the archive is made when missing). The work folder
//       keeps each sound's WAV source and MP3 for a listener.
//   ks_sndgen put <archive> <file id> <file> [<file id> <file> ...]
//       Stores files as they are under their ids (the sound category file
//       and other text files of data/).
//
// The sounds (mono 44,100 Hz unless told):
//   175328    the interface click: a bright tick of 30 ms
//   175330    the second interface click: a lower, rounder knock of 60 ms
//   0x760000  ambient loop: wind, 4 s of slowly moving filtered noise
//   0x760001  ambient loop: a low drone of 3 s, stereo
//   0x760010  one-shot: a bell chime of 1.5 s
//   0x760011  one-shot: a dull thud of 0.4 s
// The ids from 0x760000 are ours (the glyph files sit at 0x750000); the
// clicks take the ids the interface plays.
//
// The trim: lame delays its output by 576 samples and the synthesis filter
// bank by 529 more, and pads the end to whole frames of 1,152. The delay is
// not taken on trust: the decoded sound must match its source best at that
// offset, or the tool fails, so a different encoder cannot slip a shifted
// sound into the archive. A loop is made to wrap without a seam, encoded
// between its own end and start, and trimmed to exactly one period (the
// whole-sound decode applies both trims); where it wraps it must be coded
// no worse than twice as badly as inside.
#include "engine/sound/mp3/mp3.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t RATE = 44100;
constexpr double PI = 3.14159265358979323846;
// lame's encoder delay and the decoder's filter-bank delay, in sample frames.
constexpr uint32_t CODEC_DELAY_FRAMES = 576 + 529;
// How far either side of the expected delay the check looks.
constexpr int32_t DELAY_SEARCH = 64;
// A loop is encoded with this much of its own end before it and of its
// start after it: the encoder then sees the sound it wraps into on both
// sides, and the trim cuts exactly the loop out of the decoded stream,
// without the fade-in and ringing that silence around it would leave at
// the seam.
constexpr uint32_t LOOP_CONTEXT_FRAMES = 2 * 1152;

using Channels = std::vector<std::vector<double>>;

struct Sound {
    FileId fileId;
    const char* name;
    Channels (*make)();
    const char* bitrate; // lame's -b
    bool loop;
};

// A small linear congruential generator: the same sound on every build.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_state(seed) {}
    double Next() {
        m_state = m_state * 1103515245u + 12345u;
        return (double)((m_state >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }

private:
    uint32_t m_state;
};

uint32_t Frames(double seconds) {
    return (uint32_t)std::lround(seconds * RATE);
}

// A short tick: two high partials that die in a few milliseconds, and a
// millisecond of noise for the edge a finger hears.
Channels MakeClickBright() {
    std::vector<double> out(Frames(0.030));
    CNoise noise(175328);
    for (uint32_t i = 0; i < out.size(); ++i) {
        const double t = (double)i / RATE;
        const double body = 0.55 * std::sin(2 * PI * 3200 * t) + 0.25 * std::sin(2 * PI * 5100 * t);
        const double edge = i < RATE / 1000 ? 0.3 * noise.Next() : 0.0;
        out[i] = (body + edge) * std::exp(-t / 0.004);
    }
    return {out};
}

// A knock an octave and more below the tick, whose pitch falls as it dies.
Channels MakeClickRound() {
    std::vector<double> out(Frames(0.060));
    double phase = 0.0;
    for (uint32_t i = 0; i < out.size(); ++i) {
        const double t = (double)i / RATE;
        const double hz = 900.0 + 500.0 * std::exp(-t / 0.01);
        phase += 2 * PI * hz / RATE;
        const double attack = std::min(1.0, t / 0.001);
        out[i] = attack * std::exp(-t / 0.012) * (0.6 * std::sin(phase) + 0.2 * std::sin(1.5 * phase));
    }
    return {out};
}

// Wind: noise through a low-pass whose corner sweeps once a loop; the last
// quarter second is faded into the first, so the loop wraps without a seam.
Channels MakeWind() {
    const uint32_t frames = Frames(4.0);
    const uint32_t fade = Frames(0.25);
    std::vector<double> raw(frames + fade);
    CNoise noise(0x760000);
    double low = 0.0, lower = 0.0;
    for (uint32_t i = 0; i < raw.size(); ++i) {
        const double cycle = (double)(i % frames) / frames;
        const double corner = 300.0 + 500.0 * (0.5 - 0.5 * std::cos(2 * PI * cycle));
        const double k = 1.0 - std::exp(-2 * PI * corner / RATE);
        low += k * (noise.Next() - low);
        lower += k * (low - lower);
        raw[i] = 1.6 * lower * (0.7 + 0.3 * std::sin(2 * PI * cycle));
    }
    std::vector<double> out(raw.begin(), raw.begin() + frames);
    for (uint32_t i = 0; i < fade; ++i) {
        const double w = (double)i / fade;
        out[i] = std::sqrt(w) * raw[i] + std::sqrt(1.0 - w) * raw[frames + i];
    }
    return {out};
}

// A drone: every partial makes whole cycles in the loop, and the tremolo
// two, so the end meets the start. The sides differ in phase and beat.
Channels MakeDrone() {
    const uint32_t frames = Frames(3.0);
    static const double kHz[] = {55.0, 110.0, 165.0, 220.0 + 1.0 / 3.0};
    Channels out(2, std::vector<double>(frames));
    for (uint32_t ch = 0; ch < 2; ++ch) {
        for (uint32_t i = 0; i < frames; ++i) {
            const double t = (double)i / RATE;
            double v = 0.0;
            for (uint32_t p = 0; p < 4; ++p)
                v += std::sin(2 * PI * kHz[p] * t + ch * (p + 1) * 0.7) / (p + 1.5);
            const double tremolo = 0.75 + 0.25 * std::sin(2 * PI * (2.0 / 3.0) * t + ch * PI);
            out[ch][i] = 0.35 * v * tremolo;
        }
    }
    return out;
}

// A bell: inharmonic partials, the higher ones dying first.
Channels MakeChime() {
    std::vector<double> out(Frames(1.5));
    static const double kRatio[] = {1.0, 2.76, 5.40, 8.93};
    static const double kDecay[] = {0.45, 0.25, 0.12, 0.06};
    for (uint32_t i = 0; i < out.size(); ++i) {
        const double t = (double)i / RATE;
        double v = 0.0;
        for (uint32_t p = 0; p < 4; ++p)
            v += std::sin(2 * PI * 880.0 * kRatio[p] * t) * std::exp(-t / kDecay[p]) / (p + 1);
        out[i] = 0.45 * std::min(1.0, t / 0.002) * v;
    }
    return {out};
}

// A thud: a low sine falling in pitch under a short burst of dark noise.
Channels MakeThud() {
    std::vector<double> out(Frames(0.4));
    CNoise noise(0x760011);
    double phase = 0.0, dark = 0.0;
    for (uint32_t i = 0; i < out.size(); ++i) {
        const double t = (double)i / RATE;
        phase += 2 * PI * (55.0 + 60.0 * std::exp(-t / 0.04)) / RATE;
        dark += 0.05 * (noise.Next() - dark);
        const double attack = std::min(1.0, t / 0.003);
        out[i] = attack * (0.8 * std::sin(phase) * std::exp(-t / 0.09) + 2.0 * dark * std::exp(-t / 0.02));
    }
    return {out};
}

const Sound kSounds[] = {
    {175328, "click", MakeClickBright, "128", false}, {175330, "knock", MakeClickRound, "128", false},
    {0x760000, "wind", MakeWind, "96", true},         {0x760001, "drone", MakeDrone, "128", true},
    {0x760010, "chime", MakeChime, "112", false},     {0x760011, "thud", MakeThud, "96", false},
};

std::vector<int16_t> Interleave(const Channels& channels) {
    const size_t frames = channels[0].size();
    std::vector<int16_t> out(frames * channels.size());
    for (size_t i = 0; i < frames; ++i) {
        for (size_t ch = 0; ch < channels.size(); ++ch) {
            const double v = std::clamp(channels[ch][i], -1.0, 1.0);
            out[i * channels.size() + ch] = (int16_t)std::lround(v * 32767.0);
        }
    }
    return out;
}

void PutLe(std::string* out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back((char)((value >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t channels) {
    const uint32_t dataBytes = (uint32_t)(pcm.size() * 2);
    std::string bytes = "RIFF";
    PutLe(&bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLe(&bytes, 16, 4);
    PutLe(&bytes, 1, 2);
    PutLe(&bytes, channels, 2);
    PutLe(&bytes, RATE, 4);
    PutLe(&bytes, RATE * channels * 2, 4);
    PutLe(&bytes, channels * 2, 2);
    PutLe(&bytes, 16, 2);
    bytes += "data";
    PutLe(&bytes, dataBytes, 4);
    for (const int16_t v : pcm)
        PutLe(&bytes, (uint16_t)v, 2);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)file;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Runs a command without a shell; true when it exits with 0.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "ks_sndgen: cannot start %s (tools/setup.sh installs it)\n", argv[0]);
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "ks_sndgen: %s failed\n", argv[0]);
        return false;
    }
    return true;
}

// The whole stream as interleaved 16-bit PCM through our decoder; false
// when it is no 44,100 Hz stream of the expected channels.
bool Decode(const std::string& mp3, uint32_t channels, std::vector<int16_t>* pcm) {
    Mp3Startup();
    static Mp3Decoder s_decoder;
    Mp3WaveFormat format = {};
    if (!Mp3Open(&s_decoder, mp3.data(), (uint32_t)mp3.size(), &format) || format.samplesPerSec != RATE ||
        format.channels != channels)
        return false;
    std::vector<uint8_t> frame(MP3_FRAME_PCM_MAX_BYTES);
    for (;;) {
        uint8_t* at = frame.data();
        uint32_t room = (uint32_t)frame.size();
        const int result = Mp3DecodeFrame(&s_decoder, &at, &room);
        if (result != 1)
            return result == 0;
        const size_t values = (frame.size() - room) / 2;
        const size_t old = pcm->size();
        pcm->resize(old + values);
        memcpy(pcm->data() + old, frame.data(), values * 2);
    }
}

// The offset (in frames) at which the decoded sound matches its source best.
int32_t BestDelay(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, uint32_t channels,
                  double* match) {
    int32_t best = -1;
    double bestScore = -1.0;
    const int32_t expected = (int32_t)CODEC_DELAY_FRAMES;
    for (int32_t delay = expected - DELAY_SEARCH; delay <= expected + DELAY_SEARCH; ++delay) {
        double dot = 0.0, energyA = 0.0, energyB = 0.0;
        for (size_t i = 0; i < source.size(); ++i) {
            const size_t j = (size_t)delay * channels + i;
            const double b = j < decoded.size() ? decoded[j] : 0.0;
            dot += source[i] * b;
            energyA += (double)source[i] * source[i];
            energyB += b * b;
        }
        const double score = energyA > 0 && energyB > 0 ? dot / std::sqrt(energyA * energyB) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = delay;
        }
    }
    *match = bestScore;
    return best;
}

// The coding error against the source, relative to the source's energy,
// over values from to end.
double CodingError(const int16_t* decoded, const std::vector<int16_t>& source, size_t from, size_t end) {
    double error = 0.0, energy = 0.0;
    for (size_t i = from; i < end; ++i) {
        const double d = (double)decoded[i] - source[i];
        error += d * d;
        energy += (double)source[i] * source[i];
    }
    return energy > 0.0 ? error / energy : 0.0;
}

bool OpenArchive(const char archivePath[], HArchive* archive) {
    char16_t path[1024];
    if (strlen(archivePath) >= 1000) {
        fprintf(stderr, "ks_sndgen: the archive path is too long\n");
        return false;
    }
    StrFromUtf8(path, archivePath, 1024);
    uint32_t error = 0;
    *archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (*archive)
        return true;
    char why[512] = "";
    if (const char16_t* const text = GameArchiveGetErrorText(error))
        StrToUtf8(why, text, (unsigned)sizeof(why));
    fprintf(stderr, "ks_sndgen: cannot open the archive %s%s%s (error %u)\n", archivePath, *why ? ": " : "",
            why, error);
    return false;
}

bool Store(HArchive archive, FileId fileId, const std::string& bytes) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    if (!file) {
        fprintf(stderr, "ks_sndgen: cannot write file %u of the archive (error %u)\n", fileId, error);
        return false;
    }
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
    return true;
}

bool CloseArchive(HArchive archive) {
    const bool committed = FileWaitCommitted(archive);
    FileCloseArchive(archive);
    if (!committed)
        fprintf(stderr, "ks_sndgen: the archive could not be written\n");
    return committed;
}

// The sound's archive file: the trim header, then the MP3 stream.
bool MakeSound(const Sound& sound, const std::string& folder, std::string* content) {
    const Channels channels = sound.make();
    const uint32_t count = (uint32_t)channels.size();
    const std::vector<int16_t> loop = Interleave(channels);
    const uint32_t context = sound.loop ? LOOP_CONTEXT_FRAMES * count : 0;
    std::vector<int16_t> source(loop.end() - context, loop.end());
    source.insert(source.end(), loop.begin(), loop.end());
    source.insert(source.end(), loop.begin(), loop.begin() + context);
    const std::string wav = folder + "/" + sound.name + ".wav";
    const std::string mp3 = folder + "/" + sound.name + ".mp3";
    if (!WriteWav(wav, source, count)) {
        fprintf(stderr, "ks_sndgen: cannot write %s\n", wav.c_str());
        return false;
    }
    // -t: no information frame, so that every frame is sound and the trim
    // counts hold for any decoder.
    if (!Run({"lame", "--quiet", "-t", "--resample", "44.1", "-m", count == 1 ? "m" : "j", "-b",
              sound.bitrate, wav, mp3}))
        return false;
    std::string stream;
    std::vector<int16_t> decoded;
    if (!ReadFile(mp3, &stream) || !Decode(stream, count, &decoded)) {
        fprintf(stderr, "ks_sndgen: %s does not decode as %u channels at %u Hz\n", mp3.c_str(), count, RATE);
        return false;
    }
    double match = 0.0;
    const int32_t delay = BestDelay(source, decoded, count, &match);
    if (delay != (int32_t)CODEC_DELAY_FRAMES || match < 0.9) {
        fprintf(stderr, "ks_sndgen: %s matches its source best %d frames in (%.3f), not %u\n", mp3.c_str(),
                delay, match, CODEC_DELAY_FRAMES);
        return false;
    }
    const uint64_t leading = (uint64_t)CODEC_DELAY_FRAMES * count + context;
    if (decoded.size() < leading + loop.size() + context) {
        fprintf(stderr, "ks_sndgen: %s decodes shorter than its source\n", mp3.c_str());
        return false;
    }
    const uint64_t trailing = decoded.size() - leading - loop.size();
    if (sound.loop) {
        const size_t edge = 1152 * count;
        const int16_t* const kept = decoded.data() + leading;
        const double head = CodingError(kept, loop, 0, edge);
        const double tail = CodingError(kept, loop, loop.size() - edge, loop.size());
        const double body = CodingError(kept, loop, edge, loop.size() - edge);
        if (head > 2.0 * body + 1e-4 || tail > 2.0 * body + 1e-4) {
            fprintf(stderr, "ks_sndgen: %s is coded worse where it wraps (%.5f, %.5f) than inside (%.5f)\n",
                    mp3.c_str(), head, tail, body);
            return false;
        }
    }
    content->assign("AMP");
    PutLe(content, (uint32_t)leading, 4);
    PutLe(content, (uint32_t)trailing, 4);
    content->append(stream);
    printf("ks_sndgen: %u (%#x) %s: %u frames, %u channels, %zu bytes, trim %u and %u values\n", sound.fileId,
           sound.fileId, sound.name, (uint32_t)(loop.size() / count), count, content->size(),
           (uint32_t)leading, (uint32_t)trailing);
    return true;
}

int RunSounds(const char archivePath[], const std::string& folder) {
    std::vector<std::string> contents;
    for (const Sound& sound : kSounds) {
        std::string content;
        if (!MakeSound(sound, folder, &content))
            return 1;
        contents.push_back(content);
    }
    // Nothing is written unless every sound was made.
    HArchive archive = nullptr;
    if (!OpenArchive(archivePath, &archive))
        return 1;
    bool stored = true;
    for (size_t i = 0; i < contents.size() && stored; ++i)
        stored = Store(archive, kSounds[i].fileId, contents[i]);
    stored = CloseArchive(archive) && stored;
    Mp3Shutdown();
    ExeTeardown();
    return stored ? 0 : 1;
}

bool ParseId(const char text[], FileId* fileId) {
    char* end = nullptr;
    const unsigned long parsed = strtoul(text, &end, 0);
    if (!*text || *end || !parsed || parsed > FILE_ID_PATH_MAX)
        return false;
    *fileId = (FileId)parsed;
    return true;
}

int RunPut(int argc, char* argv[]) {
    std::vector<std::pair<FileId, std::string>> files;
    for (int i = 3; i + 1 < argc; i += 2) {
        FileId fileId = 0;
        std::string bytes;
        if (!ParseId(argv[i], &fileId)) {
            fprintf(stderr, "ks_sndgen: %s is no file id (1 to %u)\n", argv[i], FILE_ID_PATH_MAX);
            return 2;
        }
        if (!ReadFile(argv[i + 1], &bytes)) {
            fprintf(stderr, "ks_sndgen: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        files.emplace_back(fileId, bytes);
    }
    HArchive archive = nullptr;
    if (!OpenArchive(argv[2], &archive))
        return 1;
    bool stored = true;
    for (size_t i = 0; i < files.size() && stored; ++i)
        stored = Store(archive, files[i].first, files[i].second);
    stored = CloseArchive(archive) && stored;
    ExeTeardown();
    return stored ? 0 : 1;
}

int Usage() {
    fprintf(stderr, "usage: ks_sndgen sounds <archive> <work folder>\n"
                    "       ks_sndgen put <archive> <file id> <file> [<file id> <file> ...]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "sounds" && argc == 4)
        return RunSounds(argv[2], argv[3]);
    if (command == "put" && argc >= 5 && argc % 2 == 1)
        return RunPut(argc, argv);
    return Usage();
}
