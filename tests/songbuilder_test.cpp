#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct BuilderRun {
    int status;
    std::string output; // what the builder said, both streams
};

// Runs the song builder on a score text; the output file goes beside it.
BuilderRun build(const std::string& name, const std::string& score) {
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + name + ".score", out = dir + name + ".cpp",
                      log = dir + name + ".log";
    std::ofstream(in) << score;
    const std::string command =
        std::string(VANTOR_SONGBUILDER) + " " + in + " " + out + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    return {status, text.str()};
}

// 39 orders from two patterns that alternate.
std::string score_with(const std::string& patterns) {
    std::string s = "inst kick 3 C-6\n" + patterns + "song\n";
    for (int o = 0; o < 39; ++o) s += "    " + std::to_string(o) + (o % 2 ? " b\n" : " a\n");
    return s;
}

TEST(SongBuilder, MusicThatDoesNotFitFailsWithItsSize) {
    // Every cell of every channel with a note, a volume and an effect: five
    // bytes a cell, far more than the image has room for.
    std::string patterns = "phrase busy";
    for (int i = 0; i < 128; ++i) patterns += " C-4v20~A01:1";
    patterns += "\npattern a\n";
    for (int ch = 1; ch <= 14; ++ch) patterns += "    " + std::to_string(ch) + " kick busy\n";
    patterns += "pattern b from a\n    1 kick busy+1\n";
    const BuilderRun r = build("too_much", score_with(patterns));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("needs 349440 bytes"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("room for 119555"), std::string::npos) << r.output;
}

TEST(SongBuilder, RefusesWhatBreaksTheSongsRules) {
    struct Case {
        const char* name;
        std::string patterns;
        const char* message;
    };
    const Case cases[] = {
        {"speed", "phrase p x~F06:8\npattern a\n    1 kick p\npattern b\n    1 kick p _8 p\n",
         "effect F06 changes the song's flow"},
        {"jump", "phrase p x~B00:8\npattern a\n    1 kick p\npattern b\n    1 kick p _8 p\n",
         "effect B00 changes the song's flow"},
        {"same", "phrase p x:8\npattern a\n    1 kick p\npattern b\n    1 kick p\n",
         "order 1 repeats order 0 exactly"},
        {"silent", "phrase p x:8\npattern a\n    1 kick p\npattern b\n    1 kick _8\n",
         "order 1 plays no note"},
        {"long", "phrase p x:64\npattern a\n    1 kick p p p\npattern b\n    1 kick p\n",
         "runs past row 127"},
        {"empty_instrument", "inst none 2 C-4\n", "instrument 2 has no sample"},
        {"statement", "tune a\n", "unknown statement 'tune'"},
        {"phrase", "pattern a\n    1 kick q\n", "unknown phrase 'q'"},
        {"instrument", "phrase p x:8\npattern a\n    1 kick [snare] p\n", "unknown instrument '[snare]'"},
        {"repeat", "phrase p x:8\npattern a\n    1 kick p*0\n", "bad modifier in 'p*0'"},
        {"scale", "phrase p x:8\npattern a\n    1 kick p@41\n", "bad modifier in 'p@41'"},
        {"range", "phrase p C-4:8\npattern a\n    1 kick p+96\n", "'p+96' leaves the note range"},
    };
    for (const Case& c : cases) {
        const BuilderRun r = build(c.name, score_with(c.patterns));
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    }
    const BuilderRun indented = build("indented", "    1 kick\n" + score_with(""));
    EXPECT_NE(indented.status, 0);
    EXPECT_NE(indented.output.find("indented.score:1: indented line before any statement"),
              std::string::npos)
        << indented.output;
}

TEST(SongBuilder, SameScoreSameBytes) {
    std::stringstream score;
    score << std::ifstream(std::string(VANTOR_SOURCE_DIR) + "/data/song.score").rdbuf();
    ASSERT_FALSE(score.str().empty());
    const BuilderRun first = build("song_once", score.str());
    const BuilderRun second = build("song_twice", score.str());
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    std::stringstream a, b;
    a << std::ifstream(::testing::TempDir() + "song_once.cpp").rdbuf();
    b << std::ifstream(::testing::TempDir() + "song_twice.cpp").rdbuf();
    EXPECT_GT(a.str().size(), 120242u);
    EXPECT_EQ(a.str(), b.str());
}

} // namespace
