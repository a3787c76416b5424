// The command line of the capture tool: what each option sets and the message a
// bad one gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture/options.h"

namespace vantor {
namespace {

struct Parsed {
    ParseResult result;
    CaptureOptions options;
    std::string message;
};

Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vantor-capture");
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    Parsed p;
    char message[512];
    p.result = parse_capture_options(static_cast<int>(argv.size()), argv.data(), &p.options,
                                     message, sizeof message);
    p.message = message;
    return p;
}

TEST(CaptureOptions, GoodArguments) {
    Parsed p =
        parse({"--video", "a.mp4", "--fps", "144", "--from", "0x1200", "--to", "14", "--scale", "3",
               "--aspect", "--rate", "22050", "--mono", "--crf", "0", "--force", "--quiet"});
    ASSERT_EQ(p.result, ParseResult::run) << p.message;
    const CaptureOptions& o = p.options;
    EXPECT_STREQ(o.video, "a.mp4");
    EXPECT_EQ(o.fps, 144);
    EXPECT_EQ(o.from.kind, MarkKind::position);
    EXPECT_EQ(o.from.value, 0x1200);
    EXPECT_EQ(o.to.kind, MarkKind::scene);
    EXPECT_EQ(o.to.value, 14);
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.aspect && o.mono && o.force && o.quiet);
    EXPECT_EQ(o.rate, 22050);
    EXPECT_EQ(o.crf, 0);

    p = parse({"--png", "dir", "--wav", "s.wav", "--still", "0x0300", "a.png", "--still", "5",
               "b.png", "--fullscreen", "--hashes"});
    ASSERT_EQ(p.result, ParseResult::run) << p.message;
    EXPECT_STREQ(p.options.png_dir, "dir");
    EXPECT_STREQ(p.options.wav, "s.wav");
    ASSERT_EQ(p.options.still_count, 2);
    EXPECT_EQ(p.options.stills[0].at.value, 0x0300);
    EXPECT_STREQ(p.options.stills[1].path, "b.png");
    EXPECT_EQ(p.options.stills[1].at.kind, MarkKind::scene);
    EXPECT_TRUE(p.options.fullscreen && p.options.hashes);
    // Defaults.
    EXPECT_EQ(p.options.fps, 60);
    EXPECT_EQ(p.options.rate, 44100);
    EXPECT_EQ(p.options.scale, 1);
    EXPECT_EQ(p.options.from.kind, MarkKind::none);

    EXPECT_EQ(parse({"--hashes", "--help"}).result, ParseResult::help);
    EXPECT_EQ(parse({"--hashes", "--from", "3", "--to", "3"}).result, ParseResult::run);
    EXPECT_EQ(parse({"--hashes", "--fps", "1"}).result, ParseResult::run);
    EXPECT_EQ(parse({"--hashes", "--fps", "240"}).result, ParseResult::run);
}

TEST(CaptureOptions, BadArgumentsAreRefusedWithAClearMessage) {
    struct Bad {
        std::vector<const char*> args;
        const char* message; // a part of the message
    };
    const Bad cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--hashes", "extra"}, "unknown option 'extra'"},
        {{"--fps"}, "--fps needs a value"},
        {{"--hashes", "--fps", "0"}, "from 1 to 240, not '0'"},
        {{"--hashes", "--fps", "241"}, "from 1 to 240"},
        {{"--hashes", "--fps", "60.5"}, "from 1 to 240"},
        {{"--hashes", "--fps", ""}, "from 1 to 240"},
        {{"--hashes", "--from", "0x2700"},
         "0x2700 is no position of the song"},             // past the last order
        {{"--hashes", "--from", "0x0080"}, "rows 0..127"}, // no row 128
        {{"--hashes", "--to", "15"}, "scene number 1..14"},
        {{"--hashes", "--to", "0"}, "not '0'"},
        {{"--hashes", "--from", "0x"}, "--from needs"},
        {{"--hashes", "--from", "0x12345"}, "--from needs"},
        {{"--hashes", "--from", "1200"}, "--from needs"},
        {{"--hashes", "--from", "0x1400", "--to", "0x1200"}, "--from must lie before --to"},
        {{"--hashes", "--from", "0x1200", "--to", "0x1200"}, "--from must lie before --to"},
        {{"--hashes", "--from", "5", "--to", "4"}, "--from must lie before --to"},
        {{"--still", "0x0300"}, "--still needs two values"},
        {{"--still", "0x9999", "a.png"}, "--still 0x9999 is no position"},
        {{"--hashes", "--scale", "0"}, "from 1 to 16"},
        {{"--hashes", "--scale", "17"}, "from 1 to 16"},
        {{"--hashes", "--rate", "44000"}, "11025, 22050, 44100 or 48000"},
        {{"--hashes", "--crf", "64"}, "from 0 to 63"},
        {{"--video", "a.mp4", "--video", "b.mp4"}, "--video is given twice"},
        {{"--video", ""}, "non-empty"},
        {{"--hashes", "--aspect", "--fullscreen"}, "exclude each other"},
        {{"--hashes", "--lossless"}, "need --video"},
        {{"--wav", "a.wav", "--vcodec", "ffv1"}, "need --video"},
        {{}, "nothing to capture"},
        {{"--fps", "50"}, "nothing to capture"},
        {{"--hashes", "--preset", "web"}, "need --video"},
        {{"--hashes", "--vfr"}, "need --video"},
        {{"--video", "a.mp4", "--preset", "youtube"}, "unknown preset 'youtube'"},
    };
    for (const Bad& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, ParseResult::error);
        EXPECT_NE(p.message.find(c.message), std::string::npos) << p.message;
    }
}

TEST(CaptureOptions, PresetsFillWhatTheCommandLineLeavesOpen) {
    struct Case {
        std::vector<const char*> args;
        int scale, fps, crf;
        const char *vcodec, *pix_fmt;
        bool lossless;
    };
    const Case cases[] = {
        {{"--video", "a.mp4"}, 2, 60, -1, nullptr, nullptr, false}, // crisp in 4:2:0
        {{"--video", "a.mp4", "--png", "d"}, 2, 60, -1, nullptr, nullptr, false},
        {{"--png", "d"}, 1, 60, -1, nullptr, nullptr, false},
        {{"--video", "a.mp4", "--preset", "web"}, 6, 60, 22, "libx264", "yuv420p", false},
        {{"--video", "a.mkv", "--preset", "archive"}, 1, 60, -1, "ffvhuff", nullptr, true},
        {{"--video", "a.mp4", "--preset", "preview"}, 2, 30, 26, "libx264", "yuv420p", false},
        {{"--preset", "web", "--video", "a.mp4", "--scale", "4", "--fps", "50", "--crf", "10"},
         4,
         50,
         10,
         "libx264",
         "yuv420p",
         false},
        {{"--video", "a.mp4", "--preset", "preview", "--pix-fmt", "yuv444p", "--vcodec",
          "libx264rgb"},
         2,
         30,
         26,
         "libx264rgb",
         "yuv444p",
         false},
        {{"--video", "a.mkv", "--preset", "web", "--lossless"},
         6,
         60,
         -1,
         "libx264",
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_EQ(p.result, ParseResult::run) << p.message;
        const std::string trace = std::string(c.args.back());
        EXPECT_EQ(p.options.scale, c.scale) << trace;
        EXPECT_EQ(p.options.fps, c.fps) << trace;
        EXPECT_EQ(p.options.crf, c.crf) << trace;
        EXPECT_STREQ(p.options.video_codec, c.vcodec) << trace;
        EXPECT_STREQ(p.options.pixel_format, c.pix_fmt) << trace;
        EXPECT_EQ(p.options.lossless, c.lossless) << trace;
    }
}

TEST(CaptureOptions, TheClockRunsFasterOnlyWhereItIsFasterThanTheFrames) {
    struct Case {
        std::vector<const char*> args;
        int fps, sample; // sample 0: the clock runs at fps
    };
    const Case cases[] = {
        {{"--hashes"}, 60, 0},
        {{"--hashes", "--fps", "30"}, 30, 0}, // the show as a 30 Hz screen steps it
        {{"--hashes", "--fps", "30", "--sample", "60"}, 30, 60},
        {{"--hashes", "--fps", "24", "--sample", "60"}, 24, 60},
        {{"--hashes", "--sample", "60"}, 60, 0},
        {{"--video", "a.mp4", "--preset", "preview"}, 30, 60},
        {{"--video", "a.mp4", "--preset", "preview", "--fps", "20"}, 20, 60},
        {{"--video", "a.mp4", "--preset", "preview", "--fps", "60"}, 60, 0},
        {{"--video", "a.mp4", "--preset", "preview", "--fps", "100"}, 100, 0},
        {{"--video", "a.mp4", "--preset", "web"}, 60, 0},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_EQ(p.result, ParseResult::run) << p.message;
        EXPECT_EQ(p.options.fps, c.fps) << c.args.back();
        EXPECT_EQ(p.options.sample, c.sample) << c.args.back();
    }
}

TEST(CaptureOptions, ShowMarks) {
    struct Mark {
        const char* text;
        bool ok;
        MarkKind kind;
        int value;
    };
    const Mark cases[] = {
        {"0x0000", true, MarkKind::position, 0},
        {"0x1200", true, MarkKind::position, 0x1200},
        {"0X267f", true, MarkKind::position, 0x267F},
        {"0x7F", true, MarkKind::position, 0x7F},
        {"1", true, MarkKind::scene, 1},
        {"14", true, MarkKind::scene, 14},
        {"0x2680", false, MarkKind::none, 0},
        {"0x2700", false, MarkKind::none, 0},
        {"0xFFFF", false, MarkKind::none, 0},
        {"0x12g0", false, MarkKind::none, 0},
        {"-1", false, MarkKind::none, 0},
        {"+3", false, MarkKind::none, 0},
        {"", false, MarkKind::none, 0},
        {"3 ", false, MarkKind::none, 0},
    };
    for (const Mark& c : cases) {
        ShowMark m;
        EXPECT_EQ(parse_show_mark(c.text, &m), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_EQ(m.value, c.value) << c.text;
    }
}

} // namespace
} // namespace vantor
