// vantor-songbuilder: turns the score into the non-zero part of the song image,
// as C++ data for the program: the module header, the pattern cells packed as
// tightly as they go, and the 42 instrument headers. The sample slots between
// the instruments stay out; the program lays them out at start-up.
//
// The packed patterns must fill exactly the room the image leaves them. The XM
// packing writes a cell in 1 to 5 bytes, so the music is packed as tightly as
// it goes and the rest is taken up by writing some empty fields explicitly.
// The program pads the cells at start-up (music/song_padding.cpp); this tool
// checks with the same code that the padded patterns fit.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "music/song_data.h"
#include "tools/songbuilder/layout.h"
#include "tools/songbuilder/score.h"

using namespace songbuilder;

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put_text(std::vector<uint8_t>& out, const char* text, size_t size, char pad) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(i < n ? text[i] : pad));
}

int fields_present(const Cell& c) {
    return (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
           (c.param ? 16 : 0);
}

int natural_size(const Cell& c) {
    const int present = __builtin_popcount(static_cast<unsigned>(fields_present(c)));
    return present == 5 ? 5 : 1 + present;
}

// Writes a cell as tightly as it goes (natural_size(c) bytes): a mark byte and
// the fields present, or all five fields where that is no longer.
void pack_cell(std::vector<uint8_t>& out, const Cell& c) {
    const uint8_t values[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    const int mask = fields_present(c);
    if (natural_size(c) == 5 && mask != 0) {
        // The unpacked form: the note byte (bit 7 clear) and the four others.
        out.insert(out.end(), values, values + 5);
        return;
    }
    out.push_back(static_cast<uint8_t>(0x80 | mask));
    for (int f = 0; f < 5; ++f)
        if (mask & (1 << f)) out.push_back(values[f]);
}

std::vector<uint8_t> module_header() {
    std::vector<uint8_t> h;
    put_text(h, "Extended Module: ", 17, ' ');
    put_text(h, "", 20, ' ');
    h.push_back(0x1A);
    put_text(h, "*Converted  XM-File*", 20, ' ');
    put16(h, 0x0104);
    put32(h, HEADER_SIZE - 60);
    put16(h, ORDERS);
    put16(h, vantor::SONG_RESTART_ORDER);
    put16(h, CHANNELS);
    put16(h, ORDERS); // patterns
    put16(h, INSTRUMENTS);
    put16(h, 0); // Amiga frequency table
    put16(h, vantor::SONG_SPEED);
    put16(h, vantor::SONG_TEMPO);
    for (int i = 0; i < 256; ++i) h.push_back(static_cast<uint8_t>(i < ORDERS ? i : 0));
    return h;
}

// Packed data of every pattern, in exactly PACKED_PATTERN_BYTES in all.
// The cells of every pattern in order, each packed as tightly as it goes, and
// their size in all; false when they cannot fill the room the image leaves the
// patterns, padded by the program's own rule (music/song_padding.cpp).
bool pack_patterns(const Song& song, const std::vector<uint8_t>& header,
                   std::vector<uint8_t>& cells) {
    cells.clear();
    for (const Pattern& p : song.orders)
        for (const auto& row : p)
            for (const Cell& c : row) pack_cell(cells, c);
    const uint32_t natural = static_cast<uint32_t>(cells.size());
    if (natural > PACKED_PATTERN_BYTES) {
        std::fprintf(
            stderr,
            "vantor-songbuilder: the music needs %u bytes of packed pattern data, but the song "
            "image has room for %u: take %u bytes of notes or effects out of the score\n",
            natural, PACKED_PATTERN_BYTES, natural - PACKED_PATTERN_BYTES);
        return false;
    }
    // The spare bytes go evenly to every pattern; one whose cells are already
    // near their widest cannot take its share.
    std::vector<uint8_t> head(PATTERNS_END);
    if (!vantor::pad_patterns(header.data(), cells.data(), natural, head.data())) {
        std::fprintf(stderr,
                     "vantor-songbuilder: the patterns cannot be padded to fill their room: "
                     "some pattern has too few cells that can grow for its share of %u spare "
                     "bytes\n",
                     PACKED_PATTERN_BYTES - natural);
        return false;
    }
    return true;
}

void put_envelope_points(std::vector<uint8_t>& out, const Envelope& e) {
    for (int i = 0; i < 12; ++i) {
        put16(out, i < e.count ? e.points[i].tick : 0);
        put16(out, i < e.count ? e.points[i].value : 0);
    }
}

// The 42 instrument headers, each followed by its sample header; the sample
// data that follows each in the image is not part of this.
std::vector<uint8_t> instrument_headers() {
    std::vector<uint8_t> out;
    int slot = 0;
    for (int number = 1; number <= INSTRUMENTS; ++number) {
        const size_t start = out.size();
        if (slot >= SLOTS || SLOT_LAYOUT[slot].instrument != number) {
            put32(out, EMPTY_INSTRUMENT_HEADER);
            put_text(out, "", 22, '\0');
            out.push_back(0);
            put16(out, 0);
            continue;
        }
        const SlotLayout& s = SLOT_LAYOUT[slot++];
        put32(out, INSTRUMENT_HEADER);
        put_text(out, s.name, 22, '\0');
        out.push_back(0);
        put16(out, 1);
        put32(out, SAMPLE_HEADER);
        for (int i = 0; i < 96; ++i) out.push_back(0); // every note plays sample 0
        put_envelope_points(out, s.volume_envelope);
        put_envelope_points(out, s.panning_envelope);
        out.push_back(s.volume_envelope.count);
        out.push_back(s.panning_envelope.count);
        out.push_back(0); // volume sustain point
        out.push_back(s.volume_envelope.loop_start);
        out.push_back(s.volume_envelope.loop_end);
        out.push_back(0); // panning sustain point
        out.push_back(s.panning_envelope.loop_start);
        out.push_back(s.panning_envelope.loop_end);
        out.push_back(s.volume_envelope.flags);
        out.push_back(s.panning_envelope.flags);
        out.push_back(0); // vibrato type
        out.push_back(0); // vibrato sweep
        out.push_back(s.vibrato_depth);
        out.push_back(0); // vibrato rate
        put16(out, s.fadeout);
        while (out.size() - start < INSTRUMENT_HEADER) out.push_back(0);
        put32(out, s.length);
        put32(out, s.loop_start);
        put32(out, s.loop_length);
        out.push_back(s.volume);
        out.push_back(0); // fine-tune
        out.push_back(s.type);
        out.push_back(128); // panning
        out.push_back(static_cast<uint8_t>(s.relative_note));
        out.push_back(0);
        put_text(out, s.name, 22, '\0');
    }
    return out;
}

void write_array(std::FILE* f, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "alignas(16) const uint8_t %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s%u,", i % 32 ? "" : "\n", static_cast<unsigned>(bytes[i]));
    std::fprintf(f, "\n};\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: vantor-songbuilder SCORE OUTPUT.cpp\n");
        return 2;
    }
    Song song;
    std::string error;
    if (!read_score(argv[1], song, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string faults = check_song(song);
    if (!faults.empty()) {
        std::fprintf(stderr, "%s: the song breaks its rules:\n%s", argv[1], faults.c_str());
        return 1;
    }
    const std::vector<uint8_t> header = module_header();
    std::vector<uint8_t> cells;
    if (!pack_patterns(song, header, cells)) return 1;
    const uint32_t natural = static_cast<uint32_t>(cells.size());
    const std::vector<uint8_t> instruments = instrument_headers();

    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Made by vantor-songbuilder from the score; do not edit.\n");
    std::fprintf(f, "// Packed pattern data: %u bytes as the music needs, %u in the image.\n",
                 natural, PACKED_PATTERN_BYTES);
    std::fprintf(f, "#include \"music/song_data.h\"\n\nnamespace vantor {\n\n");
    std::fprintf(f,
                 "static_assert(SONG_HEADER_SIZE == %u && SONG_ORDERS == %d && SONG_ROWS == %d &&\n"
                 "              SONG_CHANNELS == %d && SONG_PATTERNS_END == %u);\n\n",
                 HEADER_SIZE, ORDERS, ROWS, CHANNELS, PATTERNS_END);
    write_array(f, "song_module_header", header);
    write_array(f, "song_cells", cells);
    write_array(f, "song_instrument_headers", instruments);
    std::fprintf(f, "const uint32_t song_natural_pattern_bytes = %u;\n", natural);
    std::fprintf(f, "\n} // namespace vantor\n");
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("song: %u bytes of packed patterns, %u with padding\n", natural,
                PACKED_PATTERN_BYTES);
    return 0;
}
