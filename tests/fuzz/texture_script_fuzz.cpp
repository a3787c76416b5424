// Feeds the texture script interpreter arbitrary word sequences: it must stop
// at any bad instruction without touching memory outside the work region, and
// never hang.
#include <cstddef>
#include <cstdint>

#include "gen/sprites.h"
#include "gen/texture_script.h"

namespace {

using namespace vantor;

constexpr int MAX_WORDS = 64;

// Words per instruction, opcode included; the interpreter stops at anything else.
constexpr int instruction_words[15] = {1, 6, 7, 2, 3, 6, 7, 4, 1, 4, 4, 1, 1, 1, 1};

// Keeps the counts that only multiply the work small, so the fuzzer spends its
// time on instruction sequences and limits rather than on one huge drawing.
// Zero and the sign survive, so every limit is still reached.
void tame(int16_t* words, int n) {
    int i = 1;
    while (i < n) {
        const int op = words[i];
        if (op < 0 || op > 14) return;
        int16_t* w = words + i + 1;
        const int operands =
            n - i - 1 < instruction_words[op] - 1 ? n - i - 1 : instruction_words[op] - 1;
        auto limit = [&](int k, int16_t m) {
            if (k < operands) w[k] = static_cast<int16_t>(w[k] % m);
        };
        switch (op) {
        case texture_op::LINES:
            limit(0, 64);
            break;
        case texture_op::DISCS:
            limit(0, 64), limit(1, 300), limit(2, 300);
            break;
        case texture_op::BLUR:
            // A passes byte of 0 still means 256 passes; others become 1 to 8.
            if (operands > 0 && (w[0] & 0xFF)) w[0] = static_cast<int16_t>(1 + (w[0] & 7));
            break;
        case texture_op::CIRCLES:
            limit(0, 64), limit(1, 400);
            break;
        case texture_op::WALKS:
            limit(0, 64), limit(1, 2000);
            break;
        default:
            break;
        }
        i += instruction_words[op];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (build_disc_sprite(), true);
    (void)ready;
    static int16_t words[MAX_WORDS];
    static uint32_t texture[65536];
    int n = static_cast<int>(size / 2);
    if (n > MAX_WORDS) n = MAX_WORDS;
    for (int i = 0; i < n; ++i) words[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    tame(words, n);
    run_texture_script(words, n, texture);
    return 0;
}
