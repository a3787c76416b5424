#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/live/live_command_line.h"

namespace vantor {
namespace {

struct CommandCase {
    std::vector<const char*> args; // after the program's name
    LiveCommand command;
    LiveCommandLine expected; // checked for run only
    const char* message_part; // checked for error only
};

LiveCommandLine with(bool fullscreen, bool doubled, int rate_index, bool mono, bool start) {
    return {fullscreen, doubled, rate_index, mono, start};
}

TEST(LiveCommandLine, EachCase) {
    const LiveCommandLine plain = with(false, false, DEFAULT_RATE_INDEX, false, false);
    const CommandCase cases[] = {
        {{}, LiveCommand::run, plain, nullptr},
        {{"--window"}, LiveCommand::run, plain, nullptr},
        {{"--fullscreen"}, LiveCommand::run, with(true, false, 2, false, false), nullptr},
        {{"--window", "--window"}, LiveCommand::run, plain, nullptr},
        {{"--doubled", "--start"}, LiveCommand::run, with(false, true, 2, false, true), nullptr},
        {{"--fullscreen", "--doubled"},
         LiveCommand::run,
         with(true, true, 2, false, false),
         nullptr},
        {{"--rate", "11025"}, LiveCommand::run, with(false, false, 0, false, false), nullptr},
        {{"--rate", "22050", "--mono"},
         LiveCommand::run,
         with(false, false, 1, true, false),
         nullptr},
        {{"--rate=48000"}, LiveCommand::run, with(false, false, 3, false, false), nullptr},
        {{"--rate", "11025", "--rate", "44100"}, LiveCommand::run, plain, nullptr},
        {{"--help"}, LiveCommand::help, {}, nullptr},
        {{"-h"}, LiveCommand::help, {}, nullptr},
        {{"--start", "--help", "--bogus"}, LiveCommand::help, {}, nullptr},
        {{"--version"}, LiveCommand::version, {}, nullptr},
        {{"--window", "--fullscreen"}, LiveCommand::error, {}, "exclude each other"},
        {{"--fullscreen", "--window"}, LiveCommand::error, {}, "exclude each other"},
        {{"--rate"}, LiveCommand::error, {}, "--rate needs a value"},
        {{"--rate", "44101"}, LiveCommand::error, {}, "not '44101'"},
        {{"--rate", "044100"}, LiveCommand::error, {}, "not '044100'"},
        {{"--rate", ""}, LiveCommand::error, {}, "not ''"},
        {{"--rate="}, LiveCommand::error, {}, "not ''"},
        {{"--rate", "--start"}, LiveCommand::error, {}, "not '--start'"},
        {{"--bogus", "--help"}, LiveCommand::error, {}, "unknown option '--bogus'"},
        {{"-"}, LiveCommand::error, {}, "'-'"},
        {{"--Start"}, LiveCommand::error, {}, "unknown option '--Start'"},
        {{"--rate", "+44100"}, LiveCommand::error, {}, "not '+44100'"},
        {{"--rate", "4410000000000000000000"}, LiveCommand::error, {}, "not '441000000"},
        {{"show.xm"}, LiveCommand::error, {}, "'show.xm'"},
    };
    for (const CommandCase& c : cases) {
        std::vector<const char*> argv{"vantor"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const char* a : c.args) joined += std::string(" ") + a;
        SCOPED_TRACE("vantor" + joined);
        LiveCommandLine got;
        got.start = true; // the parser must reset what it does not set
        char message[256] = "stale";
        const LiveCommand command = parse_live_command_line(
            static_cast<int>(argv.size()), argv.data(), &got, message, sizeof message);
        ASSERT_EQ(command, c.command);
        if (command == LiveCommand::run) {
            EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
            EXPECT_EQ(got.doubled, c.expected.doubled);
            EXPECT_EQ(got.rate_index, c.expected.rate_index);
            EXPECT_EQ(got.mono, c.expected.mono);
            EXPECT_EQ(got.start, c.expected.start);
        }
        if (command == LiveCommand::error) {
            EXPECT_NE(std::string(message).find(c.message_part), std::string::npos) << message;
            EXPECT_EQ(std::string(message).find('\n'), std::string::npos) << "one line only";
        }
    }
}

TEST(LiveCommandLine, TooSmallMessageBufferIsCutNotOverrun) {
    const char* argv[] = {"vantor", "--rate", "123456789012345678901234567890"};
    LiveCommandLine options;
    char message[41];
    message[40] = 'X';
    volatile size_t size = sizeof message - 1; // not known to the compiler: no warning

    EXPECT_EQ(parse_live_command_line(3, argv, &options, message, size), LiveCommand::error);
    EXPECT_EQ(message[40], 'X');
    EXPECT_EQ(std::string(message).size(), 39u);
}

// --start gives the Settings that START gives with the dialog set the same way.
class StartFromCommandLine : public ::testing::Test {
  protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_F(StartFromCommandLine, SettingsAsTheDialogWouldGiveThem) {
    struct Case {
        LiveCommandLine options;
        int fullscreen, width, height, rate, flags;
    } const cases[] = {
        {with(false, false, 2, false, true), 0, 320, 200, 44100, 0},
        {with(false, true, 0, true, true), 0, 640, 400, 11025, 2},
        {with(true, false, 3, false, true), 1, 320, 200, 48000, 0},
        {with(true, true, 1, true, true), 1, 320, 200, 22050, 2}, // Doubled ignored
    };
    for (const Case& c : cases) {
        reset_settings();
        apply_command_line(c.options);
        EXPECT_EQ(fullscreen, c.fullscreen);
        EXPECT_EQ(window_width, c.width);
        EXPECT_EQ(window_height, c.height);
        EXPECT_EQ(sample_rate, c.rate);
        EXPECT_EQ(device_flags, c.flags);
    }
}

} // namespace
} // namespace vantor
