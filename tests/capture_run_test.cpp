// The capture tool run as a program: its outputs read back, its runs compared,
// and the bad inputs it must refuse without leaving files behind.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include "music/player.h"
#include "music/song.h"
#include "platform/offline/offline.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// What one finished run of the tool gave back: its status as finish_tool folds it, and all the
// text the child wrote to its stdout and stderr files.
struct ToolResult {
    int status; // exit status, or 128 + signal
    std::string out, err;
};

// Reads a whole file as bytes into a string. A path that cannot be opened yields an empty string,
// which callers such as wav_frames then count as nothing written.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    // Copying through rdbuf takes every byte as it is, NUL and 0xFF included, which the WAV, PNG
    // and "earlier" comparisons depend on.
    s << f.rdbuf();
    return s.str();
}

// Starts the tool with args, its output into files in dir; a file size limit
// (bytes) stands in for a full disk.
pid_t start_tool(const fs::path& dir, const std::vector<std::string>& args,
                 rlim_t file_limit = RLIM_INFINITY) {
    // Everything the child needs is built before fork. The argv pointers point into the caller's
    // strings, and the child's copy of that memory keeps them valid until execv replaces it.
    const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    std::vector<char*> argv;
    // argv[0] is both the program execv runs and the name the tool sees. The const_casts only fit
    // execv's char* signature; nothing writes through them.
    argv.push_back(const_cast<char*>(VANTOR_CAPTURE_TOOL));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs argv to end with a null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child reopens stdout and stderr onto the files in dir. If either cannot be
        // opened, the child exits 127 without running the tool, the same status as a failed execv.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            _exit(127);
        // The limit is set in the child only, so it binds the tool and survives execv while the
        // test process is unaffected. Soft and hard limits are equal, so any write past file_limit
        // bytes in one file fails, as on a full disk.
        if (file_limit != RLIM_INFINITY) {
            const rlimit limit{file_limit, file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // _exit rather than exit, so a child whose execv failed flushes no stdio buffers copied
        // from the parent and runs none of the parent's atexit handlers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent returns at once without waiting, so a test can signal the running tool before
    // finish_tool reaps it. A failed fork gives -1 here.
    return pid;
}

ToolResult finish_tool(const fs::path& dir, pid_t pid) {
    int status = 0;
    // Blocks until the child has ended, so the output files read below are complete.
    waitpid(pid, &status, 0);
    ToolResult r;
    // A run killed by a signal reports 128 plus its number, as a shell does: a SIGINT (2) gives
    // 130, the status the interrupt tests expect.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(dir / "stdout.txt");
    r.err = read_file(dir / "stderr.txt");
    return r;
}

// Each test gets a fresh directory of its own under gtest's temporary directory. Teardown removes
// it with all it holds, so outputs and device nodes never pass from one test to the next.
struct CaptureRun : testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the name it made.
        // A null result stops the setup through the ASSERT, and the test then does not run.
        std::string pattern = (fs::path(testing::TempDir()) / "vantor-capture-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Joins a name under the test's directory. Names may include a subfolder, such as
    // "frames/00000.png".
    std::string path(const char* name) const { return (dir / name).string(); }
    // Starts the tool and waits for it in one call. Tests that must interrupt a run call
    // start_tool and finish_tool themselves.
    ToolResult run(const std::vector<std::string>& args, rlim_t file_limit = RLIM_INFINITY) {
        return finish_tool(dir, start_tool(dir, args, file_limit));
    }
};

// One line of the tool's --hashes output: frame number, song position and picture hash.
struct HashLine {
    uint64_t frame;
    unsigned position;
    uint64_t hash;
};

// Parses each line as a decimal frame, a hex position and a hex hash. Lines without all three are
// skipped, so the vector holds only frame lines. For example "12 1b 0123abcd" gives frame 12,
// position 0x1b, hash 0x123abcd.
std::vector<HashLine> hash_lines(const std::string& text) {
    std::vector<HashLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        HashLine h{};
        if (std::sscanf(line.c_str(), "%" SCNu64 " %x %" SCNx64, &h.frame, &h.position, &h.hash) ==
            3)
            lines.push_back(h);
    }
    return lines;
}

// The picture of a PNG file as 0x00RRGGBB.
std::vector<uint32_t> read_png(const std::string& path, int* width, int* height) {
    // libpng's simplified API needs the struct zeroed and its version set before begin_read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    // On a file that cannot be read, this returns empty and leaves width and height untouched.
    // Callers start them at 0, so their size asserts fail.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    // BGRA bytes read as a uint32 on a little-endian host give 0xAARRGGBB, one value per pixel.
    image.format = PNG_FORMAT_BGRA;
    // One uint32 per pixel. The row stride of 0 passed below tells libpng the rows are packed with
    // no gaps.
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    // Clearing the alpha byte leaves 0x00RRGGBB, the form picture_hash is compared against.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

// What a player finds in a video file.
struct Probe {
    // Counts of each stream kind. If a file had two of a kind, the later stream's fields would
    // win.
    int video_streams = 0, audio_streams = 0;
    int width = 0, height = 0;
    // frame_rate is the stream's average rate and real_rate its base rate. A constant 60 fps file
    // must have both at exactly 60/1.
    AVRational frame_rate{0, 1}, real_rate{0, 1};
    std::string profile, pixel_format;
    int64_t video_frames = 0;
    // video_seconds as the stream says; video_end_seconds where its last
    // packet ends (a GIF's stream says nothing of its length).
    double video_seconds = 0, video_end_seconds = 0, audio_seconds = 0, seconds = 0;
    int sample_rate = 0, channels = 0;
    std::string video_codec, audio_codec;
};

// Fills the fields from the headers first, then reads every packet to count video packets and find
// where the last one ends. A file that cannot be opened gives the all-zero Probe, so the
// expectations fail instead of crashing.
Probe probe(const std::string& path) {
    Probe p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return p;
    // Reading stream info fills codec parameters, such as profile and pixel format, that a
    // container's headers alone may leave unset.
    avformat_find_stream_info(f, nullptr);
    // f->duration is in AV_TIME_BASE units of microseconds: 10020000 gives 10.02 s.
    p.seconds = static_cast<double>(f->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* s = f->streams[i];
        // A stream's duration is counted in its own time base. At 1/44100, for example, 441000
        // gives 10 s.
        const double seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++p.video_streams;
            p.width = s->codecpar->width;
            p.height = s->codecpar->height;
            p.frame_rate = s->avg_frame_rate;
            p.real_rate = s->r_frame_rate;
            // The profile name and the pixel format name are null when unknown; each becomes an
            // empty string so the string comparisons still run.
            const char* profile = avcodec_profile_name(s->codecpar->codec_id, s->codecpar->profile);
            p.profile = profile ? profile : "";
            const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(s->codecpar->format));
            p.pixel_format = pix ? pix : "";
            p.video_seconds = seconds;
            p.video_codec = avcodec_get_name(s->codecpar->codec_id);
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++p.audio_streams;
            p.sample_rate = s->codecpar->sample_rate;
            p.channels = s->codecpar->ch_layout.nb_channels;
            p.audio_seconds = seconds;
            p.audio_codec = avcodec_get_name(s->codecpar->codec_id);
        }
    }
    // Every packet of a video stream is counted as one frame. The allocation is checked in the
    // loop condition, so a failed allocation just skips the count.
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(f, packet) >= 0) {
        const AVStream* s = f->streams[packet->stream_index];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++p.video_frames;
            // The end is taken as a maximum over all packets, since packets need not arrive in
            // presentation order. Each end is pts plus duration, turned into seconds by the
            // stream's time base.
            p.video_end_seconds = std::max(
                p.video_end_seconds,
                static_cast<double>(packet->pts + packet->duration) * av_q2d(s->time_base));
        }
        // Each packet is released before the next read reuses it.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&f);
    return p;
}

// Counts sample frames after a 44-byte header, at 2 bytes per sample per channel. A stereo file of
// 441044 bytes gives 441000 / 4 = 110250. Files shorter than the header, a missing one included,
// count 0.
uint64_t wav_frames(const std::string& path, int channels) {
    const std::string data = read_file(path);
    return data.size() < 44 ? 0 : (data.size() - 44) / (2 * channels);
}

TEST_F(CaptureRun, TenSecondsToMp4) {
    // Scene 1 up to order 1 row 59 (row 187 of the song): 10.02 s of show at 60 frames per second.
    const ToolResult r = run({"--from", "1", "--to", "0x013B", "--video", path("show.mp4"), "--wav",
                              path("show.wav"), "--hashes", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<HashLine> frames = hash_lines(r.out);
    ASSERT_FALSE(frames.empty());
    // Samples over 44100 give the sound's length in seconds.
    const uint64_t samples = wav_frames(path("show.wav"), 2);
    const double seconds = samples / 44100.0;
    EXPECT_NEAR(seconds, 10.0, 0.05);
    // Every frame is one period of the virtual clock, but for none of the
    // scene's waits fall inside: the frames fill the sound exactly.
    EXPECT_EQ(samples, frames.size() * 735);

    const Probe p = probe(path("show.mp4"));
    EXPECT_EQ(p.video_streams, 1);
    EXPECT_EQ(p.audio_streams, 1);
    EXPECT_EQ(p.video_codec, "h264");
    EXPECT_EQ(p.audio_codec, "aac");
    // What every browser and phone plays, at the scale where each pixel of the
    // show is whole 2x2 blocks.
    EXPECT_TRUE(p.profile == "High" || p.profile == "Main") << p.profile;
    EXPECT_EQ(p.pixel_format, "yuv420p");
    // 640x400 is the show's 320x200 at the default scale of 2.
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 400);
    // av_cmp_q compares rationals by value, so 60/1 and 120/2 both pass. The message prints the
    // fraction found.
    EXPECT_EQ(av_cmp_q(p.frame_rate, AVRational{60, 1}), 0)
        << p.frame_rate.num << "/" << p.frame_rate.den;
    EXPECT_EQ(av_cmp_q(p.real_rate, AVRational{60, 1}), 0);
    EXPECT_EQ(p.video_frames, static_cast<int64_t>(frames.size()));
    // The video may differ from the sound by up to one frame period.
    EXPECT_NEAR(p.video_seconds, seconds, 1.0 / 60);
    EXPECT_NEAR(p.audio_seconds, seconds, 0.01);
    EXPECT_NEAR(p.seconds, seconds, 1.0 / 60);
    EXPECT_EQ(p.sample_rate, 44100);
    EXPECT_EQ(p.channels, 2);
}

TEST_F(CaptureRun, AGifOfAMomentIsSmallAndLastsAsLong) {
    // Scene 1 up to order 0 row 40: 2.17 s at the GIF's 25 frames a second of
    // the 60 fps show, each frame 4 hundredths, at the show's own 320x200.
    const ToolResult r = run({"--from", "1", "--to", "0x0028", "--video", path("m.gif"),
                              "--hashes", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each hashed line is one frame at the GIF's 25 a second.
    const size_t frames = hash_lines(r.out).size();
    ASSERT_GT(frames, 10u);
    // What a forum's or chat's own tools (ffmpeg's) make of it.
    const Probe p = probe(path("m.gif"));
    ASSERT_EQ(p.video_streams, 1);
    EXPECT_EQ(p.video_codec, "gif");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 200);
    // A frame the one before already shows is not written again.
    EXPECT_GT(p.video_frames, 0);
    EXPECT_LE(p.video_frames, static_cast<int64_t>(frames));
    // Each hashed frame lasts 1/25 s, so 54 frames end at 2.16 s. The margin of 0.011 allows about
    // one hundredth, the unit of a GIF's frame times.
    EXPECT_NEAR(p.video_end_seconds, frames / 25.0, 0.011);
    // The limit is 1 MiB (1 << 20 bytes).
    EXPECT_LT(fs::file_size(path("m.gif")), 1u << 20);
}

TEST_F(CaptureRun, PngFramesAndStillsAreTheHashedPictures) {
    const ToolResult r = run({"--from", "1", "--to", "0x0010", "--png", path("frames"), "--hashes",
                              "--still", "0x0008", path("still.png"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<HashLine> frames = hash_lines(r.out);
    ASSERT_GT(frames.size(), 20u);
    EXPECT_EQ(frames[0].frame, 1u); // scene 1 starts after the start-up's black frame
    // The folder must hold exactly one PNG per hashed frame.
    const auto files = std::distance(fs::directory_iterator(path("frames")), {});
    EXPECT_EQ(static_cast<size_t>(files), frames.size());
    const size_t chosen = 20;
    char name[32];
    // Names are zero-padded to five digits: index 20 gives "frames/00020.png". The test expects
    // file N to be the Nth hashed frame counting from 0.
    std::snprintf(name, sizeof name, "frames/%05zu.png", chosen);
    int w = 0, h = 0;
    const std::vector<uint32_t> picture = read_png(path(name), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    EXPECT_EQ(picture_hash(picture.data()), frames[chosen].hash);

    // Finds the first hashed frame whose position has reached 0x0008. The still asked for at that
    // position must be this frame's picture.
    size_t first_at_8 = 0;
    while (frames[first_at_8].position < 8) ++first_at_8;
    const std::vector<uint32_t> still = read_png(path("still.png"), &w, &h);
    // The still is at the show's own size, one pixel per source pixel.
    ASSERT_EQ(still.size(), static_cast<size_t>(SCREEN_PIXELS));
    EXPECT_EQ(picture_hash(still.data()), frames[first_at_8].hash);
}

TEST_F(CaptureRun, AStretchHasTheShowsSoundAtItsTime) {
    ASSERT_EQ(run({"--to", "0x0100", "--wav", path("all.wav"), "--quiet"}).status, 0);
    ASSERT_EQ(
        run({"--from", "0x0040", "--to", "0x0100", "--wav", path("part.wav"), "--quiet"}).status,
        0);
    // substr(44) drops each WAV header, so only samples are compared.
    const std::string all = read_file(path("all.wav")).substr(44);
    const std::string part = read_file(path("part.wav")).substr(44);
    ASSERT_GT(part.size(), 0u);
    ASSERT_LT(part.size(), all.size());
    // The later start's sound must equal the tail of the whole run's byte for byte, so a run begun
    // mid-song has the sound it would have had at that point.
    EXPECT_TRUE(all.compare(all.size() - part.size(), part.size(), part) == 0);
    // Silence for the start-up's black frame, then the song from the first
    // scene frame on: 735 stereo samples of 1/60 s at 44100 Hz.
    const size_t first_sound = all.find_first_not_of('\0');
    ASSERT_NE(first_sound, std::string::npos);
    // 735 stereo 16-bit frames are 735 * 4 = 2940 bytes. The first nonzero byte must lie at or
    // past that, and within one more second (44100 * 4 bytes).
    EXPECT_GE(first_sound, 735u * 4);
    EXPECT_LT(first_sound, 735u * 4 + 44100u * 4);
}

// --loop 2: the pass after the start-up's frame twice, frame numbers going
// on, and the song twice from its start, sample for sample.
TEST_F(CaptureRun, ALoopHoldsThePassesOneAfterTheOther) {
    const ToolResult r = run({"--loop", "2", "--fps", "4", "--rate", "11025", "--mono", "--hashes",
                              "--wav", path("loop.wav"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<HashLine> frames = hash_lines(r.out);
    // One start-up frame plus two equal passes gives an odd count. For example, 1901 lines make
    // passes of 950: frames 1..950 and 951..1900.
    ASSERT_EQ(frames.size() % 2, 1u);
    const size_t pass = frames.size() / 2;
    ASSERT_GT(pass, 900u);
    // Frame numbers run on from 0 across both passes without restarting.
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k].frame, k);
    // k starts at 1 to skip the start-up frame. Frame k + pass must repeat frame k's position and
    // picture.
    for (size_t k = 1; k <= pass; ++k) {
        ASSERT_EQ(frames[k + pass].position, frames[k].position) << k;
        ASSERT_EQ(frames[k + pass].hash, frames[k].hash) << k;
    }
    // The song from the first frame of each pass: the first pass's at the
    // first sample at or after 1/4 s (the start-up's frame), 2757 of 11025.
    const std::string wav = read_file(path("loop.wav")).substr(44);
    // 11025 / 4 is 2756.25, so the first sample at or after 1/4 s is 2757. Times 2 bytes for mono
    // 16-bit, that is 5514 bytes.
    const size_t first = 2757 * 2;
    EXPECT_EQ(wav.find_first_not_of('\0'), first);
    // Estimates one pass's bytes as half of what follows the first pass's start, less one sample
    // of slack.
    const size_t half = (wav.size() - first) / 2 - 2;
    // Searches for the first 64 KiB of the first pass's sound, starting at least one sample later.
    // The hit is where the second pass's song begins.
    const size_t second = wav.find(wav.substr(first, 1 << 16), first + 2);
    ASSERT_NE(second, std::string::npos) << "the second pass's song";
    // The second start must lie within 4 bytes (two mono samples) of where equal passes would put
    // it.
    EXPECT_LE(second - first - half, 4u) << "the passes are as long as each other";
    // From each start, a pass's worth of bytes must match exactly.
    EXPECT_EQ(wav.compare(second, half, wav, first, half), 0);
}

TEST_F(CaptureRun, TwoRunsGiveTheSameFiles) {
    // The second run has the show and the writing take turns on one thread.
    std::vector<std::string> outputs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string d = path(i ? "b" : "a");
        fs::create_directory(d);
        // setenv before the fork is inherited by the child. The unsetenv right after keeps it to
        // the second run only.
        if (i == 1) setenv("VANTOR_CAPTURE_THREADS", "1", 1);
        const ToolResult r =
            run({"--from", "0x0040", "--to", "0x0060", "--fps", "50", "--png", d + "/frames",
                 "--wav", d + "/s.wav", "--video", d + "/v.mp4", "--hashes", "--quiet"});
        unsetenv("VANTOR_CAPTURE_THREADS");
        ASSERT_EQ(r.status, 0) << r.err;
        outputs[i].push_back(r.out);
        // Stdout and four files from each run are kept in the same order, so entry k of one run
        // lines up with entry k of the other.
        for (const char* f : {"s.wav", "v.mp4", "frames/00000.png", "frames/00010.png"})
            outputs[i].push_back(read_file(d + "/" + f));
    }
    ASSERT_FALSE(outputs[0][0].empty());
    for (size_t k = 0; k < outputs[0].size(); ++k) {
        EXPECT_FALSE(outputs[0][k].empty()) << k;
        EXPECT_TRUE(outputs[0][k] == outputs[1][k]) << "output " << k << " differs";
    }
}

TEST_F(CaptureRun, BadArgumentsExitWithAMessage) {
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    const Bad cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--hashes", "--from", "0x2700"}, "0x2700 is no position of the song"},
        {{"--hashes", "--to", "15"}, "scene number 1..14"},
    };
    for (const Bad& c : cases) {
        const ToolResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        // Exactly one newline means the message is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(CaptureRun, VersionNamesTheToolAndItsRelease) {
    const ToolResult r = run({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The packed version keeps major in the top byte, minor in the next and patch in the low 16
    // bits: 0x0007000C reads "0.7.12".
    const uint32_t v = player_library_version();
    const std::string library = std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) +
                                "." + std::to_string(v & 0xFFFF);
    // VANTOR_VERSION is a string literal joined at compile time with the literals around it.
    EXPECT_EQ(r.out, "vantor-capture " VANTOR_VERSION " (sound by libopenmpt " + library + ")\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CaptureRun, ExistingOutputsNeedForce) {
    for (const char* name : {"s.wav", "v.mp4", "still.png"}) {
        // Each placeholder holds "keep", so any overwrite would show.
        std::ofstream(path(name)) << "keep";
    }
    fs::create_directory(path("frames"));
    std::ofstream(path("frames/00000.png")) << "keep";
    const std::vector<std::string> cases[] = {
        {"--wav", path("s.wav")},
        {"--video", path("v.mp4")},
        {"--still", "2", path("still.png")},
        {"--png", path("frames")},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> args = c;
        args.insert(args.end(), {"--to", "0x0004", "--quiet"});
        const ToolResult r = run(args);
        // Refusing to overwrite exits 1, apart from the 2 given for bad arguments.
        EXPECT_EQ(r.status, 1) << c[0];
        EXPECT_NE(r.err.find("use --force"), std::string::npos) << r.err;
    }
    for (const char* name : {"s.wav", "v.mp4", "still.png", "frames/00000.png"})
        EXPECT_EQ(read_file(path(name)), "keep") << name;
    // With --force the same WAV is replaced by real samples.
    const ToolResult r = run({"--wav", path("s.wav"), "--to", "0x0004", "--force", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(wav_frames(path("s.wav"), 2), 0u);
}

TEST_F(CaptureRun, UnwritablePathsFailBeforeTheShow) {
    // A plain file stands where the two PNG cases need a directory, both as a parent and as the
    // folder itself.
    std::ofstream(path("plain")) << "a file, not a directory";
    const std::vector<std::string> cases[] = {
        {"--wav", path("missing/s.wav")},
        {"--video", path("missing/v.mp4")},
        {"--still", "1", path("missing/s.png")},
        {"--png", path("plain/frames")},
        {"--png", path("plain")},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> args = c;
        args.push_back("--quiet");
        const ToolResult r = run(args);
        // Each case exits 1 with a message prefixed by the tool's name.
        EXPECT_EQ(r.status, 1) << c[1];
        EXPECT_NE(r.err.find("vantor-capture: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.find("cannot") != std::string::npos ||
                    r.err.find("not a directory") != std::string::npos)
            << r.err;
    }
}

TEST_F(CaptureRun, EncoderSettingsItCannotHaveAreRefusedBeforeAnyFile) {
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    const Bad cases[] = {
        {{"--video", path("v.mp4"), "--preset", "cinema"}, "unknown preset 'cinema'"},
        {{"--video", path("v.mp4"), "--vcodec", "no-such-encoder"},
         "no video encoder named 'no-such-encoder'"},
        {{"--video", path("v.mp4"), "--acodec", "no-such-encoder"},
         "no sound encoder named 'no-such-encoder'"},
        {{"--video", path("v.mp4"), "--vcodec", "aac"}, "'aac' is no video encoder"},
        {{"--video", path("v.webm"), "--vcodec", "libx264"},
         "the webm container cannot hold libx264 video"},
        {{"--video", path("v.webm"), "--acodec", "aac"}, "cannot hold aac sound"},
        {{"--video", path("v.mp4"), "--preset", "archive"}, "cannot hold ffvhuff video"},
        {{"--video", path("v.mp4"), "--pix-fmt", "pal8"},
         "libx264 does not take pixel format 'pal8'"},
        {{"--video", path("v.mp4"), "--pix-fmt", "rgb-ish"}, "no pixel format named 'rgb-ish'"},
        {{"--video", path("v.webm"), "--lossless"}, "webm container holds no lossless sound"},
        // libav's own line about the format must not show.
        {{"--video", path("v.unknown-container")}, "cannot tell the container"},
        {{"--video", path("no-ending")}, "cannot tell the container"},
        {{"--video", path("v.gif"), "--vfr"}, "--vfr does not work for GIF"},
        {{"--video", path("v.gif"), "--lossless"}, "--lossless cannot work for GIF"},
        {{"--video", path("v.gif"), "--vcodec", "gif"}, "--vcodec does not apply to GIF"},
        {{"--video", path("v.gif"), "--crf", "20"}, "--crf does not apply to GIF"},
        {{"--video", path("v.gif"), "--pix-fmt", "pal8"}, "--pix-fmt does not apply to GIF"},
        {{"--video", path("v.mp4"), "--fps", "30", "--sample", "25"}, "--sample 25 is slower"},
    };
    for (const Bad& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case also asks for a WAV, PNGs and a still. The directory check below then shows
        // that the bad setting was refused before an output of any kind was made.
        args.insert(args.end(), {"--wav", path("s.wav"), "--png", path("frames"), "--still", "1",
                                 path("still.png"), "--to", "0x0004", "--quiet"});
        const ToolResult r = run(args);
        EXPECT_EQ(r.status, 2) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // libav's log lines name their context as "[name @ address]", so an '@' would mean one of
        // them reached stderr.
        EXPECT_EQ(r.err.find("@"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "stdout.txt"));
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "stdout.txt" || name == "stderr.txt") << c.message << ": " << name;
        }
    }
}

// The sound track of a video file decoded to 16-bit samples, interleaved.
std::string decoded_sound(const std::string& path) {
    // Returns empty when the file cannot be opened or has no audio stream.
    std::string out;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(f, nullptr);
    // Gives the index of the best audio stream, or a negative value when there is none.
    const int index = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&f);
        return out;
    }
    const AVCodecParameters* par = f->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    avcodec_open2(c, codec, nullptr);
    SwrContext* swr = nullptr;
    // Only the sample format changes, to interleaved signed 16-bit; layout and rate stay as
    // decoded. Planar or float output thus becomes the byte form a WAV body holds.
    swr_alloc_set_opts2(&swr, &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout,
                        c->sample_fmt, c->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Drains every frame the decoder has ready. It is called after each packet and once more after
    // the flush.
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // Bytes per frame are samples times 2 times channels.
            std::string part(static_cast<size_t>(frame->nb_samples) * 2 * c->ch_layout.nb_channels,
                             '\0');
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(part.data())};
            // The const_cast only matches swr_convert's input pointer type.
            swr_convert(swr, dst, frame->nb_samples, const_cast<const uint8_t**>(frame->data),
                        frame->nb_samples);
            out += part;
        }
    };
    while (av_read_frame(f, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(c, packet) == 0) take();
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into draining, so delayed frames, the last short one
    // included, come out in the take that follows.
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    return out;
}

TEST_F(CaptureRun, LosslessKeepsEverySampleInEachContainer) {
    // Each container gets a lossless sound it really takes (which one is
    // libav's to say: FFmpeg 5 takes ALAC in MP4, FFmpeg 7 FLAC); what counts
    // is that every sample decodes back exactly. AVI counts FLAC in whole
    // frames, where the last short one must still come out in order.
    for (const char* file : {"v.mp4", "v.mov", "v.mkv", "v.avi"}) {
        const ToolResult r = run({"--to", "0x0010", "--lossless", "--video", path(file), "--wav",
                                  path("s.wav"), "--force", "--quiet"});
        ASSERT_EQ(r.status, 0) << file << ": " << r.err;
        const Probe p = probe(path(file));
        // gbrp is planar RGB with no chroma subsampling, so the picture is kept exactly too.
        EXPECT_EQ(p.pixel_format, "gbrp") << file;
        const std::string wav = read_file(path("s.wav"));
        ASSERT_GT(wav.size(), 44u);
        // The decoded samples must match the WAV body written by the same run, byte for byte.
        EXPECT_TRUE(decoded_sound(path(file)) == wav.substr(44)) << file << " (" << p.audio_codec << ")";
    }
}

TEST_F(CaptureRun, LayoutsThatSplitPixelsIn420SaySoOnce) {
    struct Case {
        std::vector<std::string> args;
        bool note;
        const char* written; // always one that plays
    };
    const Case cases[] = {
        {{}, false, "yuv420p"}, // the default scale 2
        {{"--scale", "1"}, true, "yuv420p"},
        {{"--scale", "2", "--aspect"}, true, "yuv420p"},
        {{"--fullscreen"}, false, "yuv420p"}, // each dot of the grid 2x2
        {{"--scale", "1", "--fullscreen"}, true, "yuv420p"},
        {{"--scale", "1", "--pix-fmt", "yuv444p"}, false, "yuv444p"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--video", path("v.mp4"), "--force", "--to", "0x0002", "--quiet"});
        const ToolResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        size_t notes = 0;
        // Counts every occurrence of "2x2" in stderr, moving one byte past each hit.
        for (size_t at = 0; (at = r.err.find("2x2", at)) != std::string::npos; ++at) ++notes;
        // At scale 2 each show pixel is a 2x2 block, matching yuv420p's shared chroma. At scale 1,
        // or with the 4:3 aspect, where 400 rows become 480 (2.4 per source row), blocks straddle
        // pixels and the note is expected once. yuv444p shares no chroma, so no note appears.
        EXPECT_EQ(notes, c.note ? 1u : 0u) << (c.args.empty() ? "default" : c.args[0]) << r.err;
        EXPECT_EQ(probe(path("v.mp4")).pixel_format, c.written);
    }
}

TEST_F(CaptureRun, AConstantRateRepeatsHeldPicturesAndVfrKeepsTheirTimes) {
    // Across the end of scene 1 the show waits about three frames for
    // scene 2's first position: the sound runs on.
    const std::vector<std::string> stretch = {"--from", "0x0570", "--to", "0x0604", "--quiet"};
    // Appends the shared stretch to the arguments of each run.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), stretch.begin(), stretch.end());
        return more;
    };
    ToolResult r = run(with({"--hashes", "--wav", path("s.wav"), "--video", path("c.mp4")}));
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t presented = hash_lines(r.out).size();
    const uint64_t samples = wav_frames(path("s.wav"), 2);
    // More than one frame's worth of samples beyond the presented frames means the stretch holds
    // at least one wait.
    ASSERT_GT(samples, presented * 735 + 735) << "the stretch holds no wait";
    const Probe c = probe(path("c.mp4"));
    // A slot for every 1/60 s of the sound, the last one cut short at most.
    EXPECT_EQ(c.video_frames, static_cast<int64_t>((samples + 734) / 735));
    EXPECT_EQ(av_cmp_q(c.real_rate, AVRational{60, 1}), 0);
    EXPECT_NEAR(c.video_seconds, samples / 44100.0, 1.0 / 60);

    ASSERT_EQ(run(with({"--video", path("v.mp4"), "--vfr"})).status, 0);
    const Probe v = probe(path("v.mp4"));
    // With --vfr only the presented pictures are written, yet the length still follows the sound.
    EXPECT_EQ(v.video_frames, static_cast<int64_t>(presented));
    EXPECT_NEAR(v.video_seconds, samples / 44100.0, 1.0 / 60);
}

TEST_F(CaptureRun, ForceLeavesOnlyThisRunsFramesInAPngFolder) {
    ASSERT_EQ(run({"--to", "0x0010", "--png", path("frames"), "--quiet"}).status, 0);
    const auto count = [&] { return std::distance(fs::directory_iterator(path("frames")), {}); };
    const auto before = count();
    // None of these names is a five-digit .png, so a forced run must leave them alone.
    for (const char* other : {"notes.txt", "000001.png", "frame-00099.png", "00001.jpg"})
        std::ofstream(path("frames") + "/" + other) << "keep";
    ASSERT_EQ(run({"--to", "0x0008", "--png", path("frames"), "--force", "--quiet"}).status, 0);
    // The four kept files are subtracted to count this run's frames.
    const auto after = count() - 4;
    EXPECT_GT(after, 0);
    // Fewer frames than before means the earlier run's higher-numbered frames had to be removed.
    EXPECT_LT(after, before);
    char last[32], gone[32];
    // Names the last frame and the one after it: after = 9 gives 00008.png, which must exist, and
    // 00009.png, which must not.
    std::snprintf(last, sizeof last, "frames/%05ld.png", static_cast<long>(after - 1));
    std::snprintf(gone, sizeof gone, "frames/%05ld.png", static_cast<long>(after));
    EXPECT_TRUE(fs::exists(path(last)));
    EXPECT_FALSE(fs::exists(path(gone)));
    for (const char* other : {"notes.txt", "000001.png", "frame-00099.png", "00001.jpg"})
        EXPECT_EQ(read_file(path("frames") + "/" + other), "keep") << other;
}

// What a run leaves in dir besides the tool's stdout.txt and stderr.txt: the
// temporary files of a run are named ".NAME.PID.part".
std::vector<std::string> leftovers(const fs::path& dir) {
    // Walks the tree recursively and returns full paths, so a failure shows where a ".part" file
    // was left.
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The length test also keeps compare from starting before the name's first character.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
            found.push_back(e.path().string());
    }
    return found;
}

TEST_F(CaptureRun, AFullDiskKeepsTheEarlierFile) {
    struct Full {
        std::vector<std::string> args;
        rlim_t limit;
        const char* file;
    };
    // Each limit is too small for everything up to 0x0100, so each run fails partway through
    // writing.
    const Full cases[] = {
        {{"--wav", path("s.wav")}, 100000, "s.wav"},
        {{"--video", path("v.mkv"), "--lossless"}, 8000, "v.mkv"},
        {{"--png", path("frames")}, 600, "frames/00000.png"},
    };
    fs::create_directory(path("frames"));
    for (const Full& c : cases) {
        // The earlier file holds "earlier", which the failed run must leave intact.
        std::ofstream(path(c.file)) << "earlier";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--to", "0x0100", "--force", "--quiet"});
        const ToolResult r = run(args, c.limit);
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        // The failed write must leave the earlier content and no temporary file.
        EXPECT_EQ(read_file(path(c.file)), "earlier") << c.file;
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << c.file;
    }
    // A folder the run made goes again.
    ASSERT_EQ(run({"--png", path("new-frames"), "--to", "0x0100", "--quiet"}, 600).status, 1);
    EXPECT_FALSE(fs::exists(path("new-frames")));
}

// The dumps go through the same temporary files as the captures: one that
// fails keeps the earlier file and leaves nothing half-written, and an
// existing file is replaced only with --force.
TEST_F(CaptureRun, ADumpThatFailsKeepsTheEarlierFile) {
    fs::create_directory(path("precalc"));
    struct Case {
        std::vector<std::string> args;
        rlim_t limit;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--dump-song", path("song.bin")}, RLIM_INFINITY, 1, "use --force"},
        {{"--dump-song", path("song.bin"), "--force"}, 100000, 1, "cannot write"},
        {{"--dump-song", path("missing/song.bin")}, RLIM_INFINITY, 1, "cannot create"},
        {{"--dump-precalc", path("precalc")}, RLIM_INFINITY, 1, "use --force"},
        // The larger arrays do not fit below the limit.
        {{"--dump-precalc", path("precalc"), "--force"}, 100000, 1, "cannot write"},
    };
    const std::vector<std::string> earlier = {"song.bin", "precalc/dim_table.bin"};
    // Each earlier file holds "earlier" before any case runs.
    for (const std::string& name : earlier) std::ofstream(path(name.c_str())) << "earlier";
    for (const Case& c : cases) {
        // Labels any failure with the arguments of the case, and with --force when it is there.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " --force" : ""));
        const ToolResult r = run(c.args, c.limit);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& name : earlier)
            EXPECT_EQ(read_file(path(name.c_str())), "earlier") << name;
        // The precalc folder must still hold only the earlier dim_table.bin.
        EXPECT_EQ(std::distance(fs::directory_iterator(path("precalc")), {}), 1);
        EXPECT_FALSE(fs::exists(path("missing")));
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
    // With room, the earlier files are replaced; a device is written as it is.
    ASSERT_EQ(run({"--dump-song", path("song.bin"), "--force"}).status, 0);
    // With room, the dump is exactly SONG_IMAGE_SIZE bytes.
    EXPECT_EQ(fs::file_size(path("song.bin")), SONG_IMAGE_SIZE);
    ASSERT_EQ(run({"--dump-precalc", path("precalc"), "--force"}).status, 0);
    EXPECT_NE(read_file(path("precalc/dim_table.bin")), "earlier");
    EXPECT_GT(std::distance(fs::directory_iterator(path("precalc")), {}), 30);
    // /dev/null succeeds without --force: a device is written as it stands and not treated as an
    // earlier file.
    EXPECT_EQ(run({"--dump-song", "/dev/null"}).status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// Polls (a busy machine may be slow to start the show) until the run is under
// way: its temporary files exist and the sound has grown past its header.
bool under_way(const fs::path& dir, const std::string& wav) {
    // Polls every 20 ms for up to 300 s and returns false if that passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // rfind at 0 is a prefix test: ".s.wav." matches the ".s.wav.PID.part" temporary. More
            // than 100000 bytes means the sound has begun to flow.
            if (name.rfind("." + wav + ".", 0) == 0 && fs::file_size(e.path()) > 100000)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(CaptureRun, InterruptLeavesNoFileBehind) {
    const pid_t pid = start_tool(dir, {"--wav", path("s.wav"), "--png", path("frames"), "--quiet"});
    ASSERT_TRUE(under_way(dir, "s.wav"));
    // SIGINT reaches the tool mid-run, after its temporary files exist.
    kill(pid, SIGINT);
    const ToolResult r = finish_tool(dir, pid);
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    // Neither output may exist. The frames folder this run made must be gone as well.
    EXPECT_FALSE(fs::exists(path("s.wav")));
    EXPECT_FALSE(fs::exists(path("frames")));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(CaptureRun, ForceThenInterruptKeepsTheEarlierFilesByteForByte) {
    // Earlier outputs of every kind, with bytes no run writes.
    fs::create_directory(path("frames"));
    const std::vector<std::string> earlier = {"s.wav", "v.mkv", "still.png", "frames/00000.png",
                                              "frames/00003.png"};
    for (const std::string& name : earlier)
        std::ofstream(path(name.c_str()), std::ios::binary) << "earlier " << name << '\0' << '\xff';
    const pid_t pid =
        start_tool(dir, {"--wav", path("s.wav"), "--video", path("v.mkv"), "--png", path("frames"),
                         "--still", "14", path("still.png"), "--force", "--quiet"});
    ASSERT_TRUE(under_way(dir, "s.wav"));
    kill(pid, SIGINT);
    const ToolResult r = finish_tool(dir, pid);
    EXPECT_EQ(r.status, 130) << r.err;
    for (const std::string& name : earlier) {
        const std::string want = "earlier " + name + '\0' + '\xff';
        EXPECT_TRUE(read_file(path(name.c_str())) == want) << name;
    }
    // The frames folder must still hold only the two earlier PNGs.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("frames")), {}), 2);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(CaptureRun, ADeviceNamedAsOutputIsWrittenAsItIsAndNeverRemoved) {
    // A node like /dev/full (every write fails with "no space") and one like
    // /dev/null, in the test's own folder; named so that --video takes the name.
    if (mknod(path("full.mp4").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        mknod(path("null.mp4").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make device nodes here (needs root): " << std::strerror(errno);
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
        const char* node;
    };
    // Writing to the full node fails with the OS's own text, and video is refused because the node
    // is no regular file. The null node takes a WAV or a still even without --force.
    const Case cases[] = {
        {{"--wav", path("full.mp4")}, 1, "No space left on device", "full.mp4"},
        {{"--still", "1", path("full.mp4")}, 1, "cannot write", "full.mp4"},
        {{"--video", path("full.mp4")}, 1, "no regular file", "full.mp4"},
        {{"--wav", path("null.mp4")}, 0, nullptr, "null.mp4"},
        {{"--wav", path("null.mp4"), "--force"}, 0, nullptr, "null.mp4"},
        {{"--still", "1", path("null.mp4")}, 0, nullptr, "null.mp4"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--to", "0x0008", "--quiet"});
        const ToolResult r = run(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.node << ": " << r.err;
        // A refusal says why in one line; a run that writes says nothing.
        if (c.status == 0) {
            EXPECT_EQ(r.err, "") << c.args[0] << " " << c.node;
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // After every case the node must still exist and still be a character device.
        struct stat st;
        ASSERT_EQ(stat(path(c.node).c_str(), &st), 0) << c.node << " is gone";
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.node;
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(CaptureRun, APipeTakesTheSoundAsAStream) {
    // The FIFO is made in the test's own directory.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string streamed;
    // Opening a FIFO for writing blocks until a reader opens it. The reader thread starts before
    // the tool, so the tool's open can complete, and it reads until the tool closes its end.
    std::thread reader([&] { streamed = read_file(path("pipe")); });
    const ToolResult r = run({"--to", "0x0010", "--wav", path("pipe"), "--quiet"});
    // The join waits for end of file, which comes when the tool closes the pipe.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    // The same stretch written to a regular file gives the bytes to compare against.
    ASSERT_EQ(run({"--to", "0x0010", "--wav", path("s.wav"), "--quiet"}).status, 0);
    const std::string file = read_file(path("s.wav"));
    ASSERT_GT(file.size(), 44u);
    ASSERT_EQ(streamed.size(), file.size());
    // The same samples; a stream's header cannot know the length and says
    // "as long as the data goes on".
    EXPECT_TRUE(streamed.compare(44, std::string::npos, file, 44) == 0);
    // Header bytes 8 to 39 must agree between the stream and the file.
    EXPECT_EQ(streamed.substr(8, 32), file.substr(8, 32));
    // The four bytes at offset 40, the data size in a 44-byte WAV header, must hold the fixed
    // value a stream's header gets.
    EXPECT_EQ(streamed.substr(40, 4), std::string("\xdb\xff\xff\xff", 4));
    EXPECT_TRUE(fs::is_fifo(path("pipe")));

    // A video muxer seeks back: refused with one line, the pipe left alone.
    ASSERT_EQ(mkfifo(path("pipe.mkv").c_str(), 0600), 0);
    // Video to the FIFO exits 1 with one line and leaves the FIFO as it was.
    const ToolResult v = run({"--to", "0x0010", "--video", path("pipe.mkv"), "--quiet"});
    EXPECT_EQ(v.status, 1) << v.err;
    EXPECT_NE(v.err.find("no regular file"), std::string::npos) << v.err;
    EXPECT_EQ(std::count(v.err.begin(), v.err.end(), '\n'), 1) << v.err;
    EXPECT_TRUE(fs::is_fifo(path("pipe.mkv")));
}

} // namespace
} // namespace vantor
