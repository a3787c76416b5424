#include "tools/songbuilder/score.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace songbuilder {

namespace {

// A decay written into the pattern (grid character d): the volume falls by 12
// on each tick after a row's first, so two such rows silence a full note.
constexpr uint8_t VOLUME_SLIDE_DOWN = 0x6C;
constexpr int SLIDE = -2;
// An accented hit (X): a quarter louder than the instrument's level, at most
// full volume.
constexpr int ACCENT = -3;

struct Instrument {
    int number = 0;
    int default_note = 0;
    int volume = -1; // -1: the sample's own volume
};

enum class Kind { none, note, hit, off };

struct Event {
    int row = 0;
    Kind kind = Kind::none;
    int note = 0;
    int volume = -1; // -1 none, or SLIDE, or ACCENT
    int effect = -1, param = 0;
};

struct Phrase {
    std::vector<Event> events;
    int length = 0;
};

struct Line {
    int number;
    std::string text;
};

struct Statement {
    Line head;
    std::vector<Line> body;
};

struct Reader {
    std::string path;
    std::string error;
    std::map<std::string, Instrument> instruments;
    std::map<std::string, Phrase> phrases;
    std::map<std::string, Pattern> patterns;

    bool fail(int line, const std::string& what) {
        if (error.empty()) error = path + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool parse_int(const std::string& s, int base, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, base);
    if (*end || v < -100000 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

// "C-4", "C#4", "Db4": XM note numbers, C-0 = 1, C-4 = 49.
bool parse_note(const std::string& s, int& note) {
    if (s.size() != 3) return false;
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (letter < 'A' || letter > 'G') return false;
    int semitone = steps[letter - 'A'];
    if (s[1] == '#')
        ++semitone;
    else if (s[1] == 'b')
        --semitone;
    else if (s[1] != '-')
        return false;
    if (!std::isdigit(static_cast<unsigned char>(s[2]))) return false;
    note = (s[2] - '0') * 12 + semitone + 1;
    return note >= 1 && note <= 96;
}

// Effect letters as trackers show them: 0-9, then A = 10 ... Z = 35.
int effect_number(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// One phrase token: BASE [vHH] [~EPP] [:LEN], BASE a note, x (the instrument's
// own note), X (accented), o (soft), ^ (key off) or . (no note).
bool parse_token(Reader& r, int line, const std::string& tok, int& length, Event& ev) {
    std::string base = tok, rest;
    size_t cut = tok.find_first_of("v~:", 1);
    if (cut != std::string::npos) {
        base = tok.substr(0, cut);
        rest = tok.substr(cut);
    }
    if (base == "x") {
        ev.kind = Kind::hit;
    } else if (base == "X") {
        ev.kind = Kind::hit;
        ev.volume = ACCENT;
    } else if (base == "o") {
        ev.kind = Kind::hit;
        ev.volume = 0x18;
    } else if (base == "^") {
        ev.kind = Kind::off;
    } else if (base == ".") {
        ev.kind = Kind::none;
    } else if (parse_note(base, ev.note)) {
        ev.kind = Kind::note;
    } else {
        return r.fail(line, "'" + tok + "' is not a note, x, X, o, ^ or .");
    }
    while (!rest.empty()) {
        const char tag = rest[0];
        size_t next = rest.find_first_of("v~:", 1);
        const std::string value =
            rest.substr(1, next == std::string::npos ? std::string::npos : next - 1);
        rest = next == std::string::npos ? std::string() : rest.substr(next);
        if (tag == 'v') {
            if (!parse_int(value, 16, ev.volume) || ev.volume < 0 || ev.volume > 0x40)
                return r.fail(line, "volume in '" + tok + "' must be hex 00..40");
        } else if (tag == '~') {
            if (value.size() != 3 || (ev.effect = effect_number(value[0])) < 0 ||
                !parse_int(value.substr(1), 16, ev.param))
                return r.fail(line, "effect in '" + tok + "' must be a letter and two hex digits");
        } else {
            if (!parse_int(value, 10, length) || length < 1 || length > ROWS)
                return r.fail(line, "length in '" + tok + "' must be 1..128 rows");
        }
    }
    return true;
}

bool read_phrase(Reader& r, const Statement& st, const std::vector<std::string>& head) {
    if (head.size() < 2) return r.fail(st.head.number, "phrase needs a name");
    if (r.phrases.count(head[1])) return r.fail(st.head.number, "phrase '" + head[1] + "' again");
    Phrase p;
    int length = 8;
    auto take = [&](const std::string& tok, int line) {
        Event ev;
        if (!parse_token(r, line, tok, length, ev)) return false;
        ev.row = p.length;
        if (ev.kind != Kind::none || ev.volume >= 0 || ev.effect >= 0) p.events.push_back(ev);
        p.length += length;
        return true;
    };
    for (size_t i = 2; i < head.size(); ++i)
        if (!take(head[i], st.head.number)) return false;
    for (const Line& l : st.body)
        for (const std::string& w : words(l.text))
            if (!take(w, l.number)) return false;
    if (p.length > ROWS)
        return r.fail(st.head.number, "phrase '" + head[1] + "' is longer than 128 rows");
    r.phrases[head[1]] = p;
    return true;
}

// grid NAME STEP  x.o.X.^. ...: one character per STEP rows.
bool read_grid(Reader& r, const Statement& st, const std::vector<std::string>& head) {
    int step = 0;
    if (head.size() < 3 || !parse_int(head[2], 10, step) || step < 1 || step > ROWS)
        return r.fail(st.head.number, "grid needs a name and a step of 1..128 rows");
    if (r.phrases.count(head[1])) return r.fail(st.head.number, "phrase '" + head[1] + "' again");
    std::string cells;
    for (size_t i = 3; i < head.size(); ++i) cells += head[i];
    for (const Line& l : st.body)
        for (const std::string& w : words(l.text)) cells += w;
    Phrase p;
    for (char c : cells) {
        Event ev;
        ev.row = p.length;
        switch (c) {
        case 'x':
            ev.kind = Kind::hit;
            break;
        case 'X':
            ev.kind = Kind::hit, ev.volume = ACCENT;
            break;
        case 'o':
            ev.kind = Kind::hit, ev.volume = 0x18;
            break;
        case '^':
            ev.kind = Kind::off;
            break;
        case 'd':
            ev.volume = SLIDE;
            break;
        case '.':
            break;
        default:
            return r.fail(st.head.number,
                          std::string("grid character '") + c + "' is not x X o ^ d .");
        }
        if (ev.kind != Kind::none || ev.volume != -1) p.events.push_back(ev);
        p.length += step;
    }
    if (p.length > ROWS)
        return r.fail(st.head.number, "grid '" + head[1] + "' is longer than 128 rows");
    r.phrases[head[1]] = p;
    return true;
}

bool read_instrument(Reader& r, const Statement& st, const std::vector<std::string>& head) {
    Instrument in;
    if (head.size() < 4 || !parse_int(head[2], 10, in.number) ||
        !parse_note(head[3], in.default_note))
        return r.fail(st.head.number, "inst needs a name, an instrument number and a note");
    if (head.size() > 4 &&
        (!parse_int(head[4], 16, in.volume) || in.volume < 0 || in.volume > 0x40))
        return r.fail(st.head.number, "inst volume must be hex 00..40");
    bool sampled = false;
    for (const SlotLayout& s : SLOT_LAYOUT) sampled |= s.instrument == in.number;
    if (!sampled)
        return r.fail(st.head.number,
                      "instrument " + head[2] + " has no sample: it would play nothing");
    r.instruments[head[1]] = in;
    return true;
}

// A channel line: CH INST item..., items being PHRASE[+N|-N][*K][@VV], _N (rows of
// nothing) or [INST] (the instrument of the items after it).
// How an item of a channel line plays its phrase: moved by semitones,
// repeated, at a volume scale (the instrument's unless @ gives one).
struct Modifiers {
    int transpose = 0, repeat = 1, scale = -1;
};

// Reads the +N, -N, *N and @HH that follow an item's phrase name from cut on.
bool read_modifiers(const std::string& item, size_t cut, Modifiers& m) {
    while (cut != std::string::npos) {
        const char tag = item[cut];
        size_t next = item.find_first_of("+-*@", cut + 1);
        const std::string v =
            item.substr(cut + 1, next == std::string::npos ? std::string::npos : next - cut - 1);
        int n = 0;
        bool ok = parse_int(v, tag == '@' ? 16 : 10, n);
        if (tag == '+') m.transpose = n;
        if (tag == '-') m.transpose = -n;
        if (tag == '*') m.repeat = n, ok = ok && n >= 1;
        if (tag == '@') m.scale = n, ok = ok && n >= 0 && n <= 0x40;
        if (!ok) return false;
        cut = next;
    }
    return true;
}

// One event of a phrase as the cell it writes; false when its note leaves
// the range.
bool event_cell(const Event& ev, const Modifiers& m, const Instrument& inst, Cell& c) {
    c = Cell{};
    if (ev.kind == Kind::note || ev.kind == Kind::hit) {
        const int n = ev.kind == Kind::note ? ev.note + m.transpose : inst.default_note;
        if (n < 1 || n > 96) return false;
        c.note = static_cast<uint8_t>(n);
        c.instrument = static_cast<uint8_t>(inst.number);
    } else if (ev.kind == Kind::off) {
        c.note = 97;
    }
    int vol = ev.volume;
    if (vol >= 0 && m.scale >= 0) vol = vol * m.scale / 0x40;
    if (vol == ACCENT) vol = m.scale < 0 ? 0x40 : std::min(0x40, m.scale * 5 / 4);
    if (vol == -1 && m.scale >= 0 && c.instrument) vol = m.scale;
    if (vol >= 0) c.volume = static_cast<uint8_t>(0x10 + vol);
    if (vol == SLIDE) c.volume = VOLUME_SLIDE_DOWN;
    if (ev.effect >= 0) {
        c.effect = static_cast<uint8_t>(ev.effect);
        c.param = static_cast<uint8_t>(ev.param);
    }
    return true;
}

bool place_channel(Reader& r, const Line& l, Pattern& pat) {
    const std::vector<std::string> w = words(l.text);
    int ch = 0;
    if (w.size() < 2 || !parse_int(w[0], 10, ch) || ch < 1 || ch > CHANNELS)
        return r.fail(l.number, "a channel line starts with a channel 1..14");
    for (auto& row : pat) row[ch - 1] = Cell{};
    if (w[1] == "-") return true;
    auto inst = r.instruments.find(w[1]);
    if (inst == r.instruments.end()) return r.fail(l.number, "unknown instrument '" + w[1] + "'");
    const std::string past_end = "channel " + w[0] + " runs past row 127";
    int row = 0;
    for (size_t i = 2; i < w.size(); ++i) {
        const std::string& item = w[i];
        if (item[0] == '_') {
            int n = 0;
            if (!parse_int(item.substr(1), 10, n) || n < 0)
                return r.fail(l.number, "bad rest '" + item + "'");
            row += n;
            continue;
        }
        if (item[0] == '[') {
            const std::string name = item.substr(1, item.size() - 2);
            inst = r.instruments.find(name);
            if (item.back() != ']' || inst == r.instruments.end())
                return r.fail(l.number, "unknown instrument '" + item + "'");
            continue;
        }
        // A hit, a key off or an empty token stands for itself (x:32 is one hit
        // that lasts 32 rows); anything else names a phrase.
        Phrase single;
        const Phrase* phrase = nullptr;
        size_t cut = std::string::npos;
        if (std::string("xXo^.").find(item[0]) != std::string::npos &&
            (item.size() == 1 || std::string(":v~").find(item[1]) != std::string::npos)) {
            Event ev;
            single.length = 8;
            if (!parse_token(r, l.number, item, single.length, ev)) return false;
            single.events.push_back(ev);
            phrase = &single;
        } else {
            cut = item.find_first_of("+-*@");
            const std::string name = item.substr(0, cut);
            auto ph = r.phrases.find(name);
            if (ph == r.phrases.end()) return r.fail(l.number, "unknown phrase '" + name + "'");
            phrase = &ph->second;
        }
        Modifiers m;
        m.scale = inst->second.volume;
        if (!read_modifiers(item, cut, m)) return r.fail(l.number, "bad modifier in '" + item + "'");
        for (int k = 0; k < m.repeat; ++k) {
            for (const Event& ev : phrase->events) {
                const int at = row + ev.row;
                if (at >= ROWS) return r.fail(l.number, past_end);
                if (!event_cell(ev, m, inst->second, pat[at][ch - 1]))
                    return r.fail(l.number, "'" + item + "' leaves the note range");
            }
            row += phrase->length;
            if (row > ROWS) return r.fail(l.number, past_end);
        }
    }
    return true;
}

bool read_pattern(Reader& r, const Statement& st, const std::vector<std::string>& head) {
    if (head.size() != 2 && !(head.size() == 4 && head[2] == "from"))
        return r.fail(st.head.number, "pattern NAME [from BASE]");
    if (r.patterns.count(head[1])) return r.fail(st.head.number, "pattern '" + head[1] + "' again");
    Pattern pat{};
    if (head.size() == 4) {
        auto base = r.patterns.find(head[3]);
        if (base == r.patterns.end())
            return r.fail(st.head.number, "unknown pattern '" + head[3] + "'");
        pat = base->second;
    }
    for (const Line& l : st.body)
        if (!place_channel(r, l, pat)) return false;
    r.patterns[head[1]] = pat;
    return true;
}

bool read_order_list(Reader& r, const Statement& st, Song& song) {
    song.orders.clear();
    for (const Line& l : st.body) {
        const std::vector<std::string> w = words(l.text);
        int order = 0;
        if (w.size() != 2 || !parse_int(w[0], 10, order))
            return r.fail(l.number, "an order line is ORDER PATTERN");
        if (order != static_cast<int>(song.orders.size()))
            return r.fail(l.number, "orders must be listed 0, 1, 2, ... in turn");
        auto p = r.patterns.find(w[1]);
        if (p == r.patterns.end()) return r.fail(l.number, "unknown pattern '" + w[1] + "'");
        song.orders.push_back(p->second);
    }
    if (song.orders.size() != ORDERS)
        return r.fail(st.head.number, "the song has " + std::to_string(song.orders.size()) +
                                          " orders; it needs " + std::to_string(ORDERS));
    return true;
}

// The text before a comment: # at the start of a line or after a blank (C#4
// is a note).
std::string without_comment(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
            text.erase(i);
            break;
        }
    }
    return text;
}

// The score's statements: a line at the margin starts one, indented lines
// are its body; blank and comment lines go.
bool read_statements(const std::string& path, std::istream& in, std::vector<Statement>& statements,
                     std::string& error) {
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = without_comment(line);
        if (words(text).empty()) continue;
        if (!std::isspace(static_cast<unsigned char>(text[0]))) {
            statements.push_back({{number, text}, {}});
        } else if (statements.empty()) {
            error = path + ":" + std::to_string(number) + ": indented line before any statement";
            return false;
        } else {
            statements.back().body.push_back({number, text});
        }
    }
    return true;
}

} // namespace

bool read_score(const std::string& path, Song& song, std::string& error) {
    Reader r;
    r.path = path;
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read the score";
        return false;
    }
    std::vector<Statement> statements;
    if (!read_statements(path, in, statements, error)) return false;
    bool have_song = false;
    for (const Statement& st : statements) {
        const std::vector<std::string> head = words(st.head.text);
        bool ok;
        if (head[0] == "inst")
            ok = read_instrument(r, st, head);
        else if (head[0] == "phrase")
            ok = read_phrase(r, st, head);
        else if (head[0] == "grid")
            ok = read_grid(r, st, head);
        else if (head[0] == "pattern")
            ok = read_pattern(r, st, head);
        else if (head[0] == "song")
            ok = read_order_list(r, st, song), have_song = true;
        else
            ok = r.fail(st.head.number, "unknown statement '" + head[0] + "'");
        if (!ok) {
            error = r.error;
            return false;
        }
    }
    if (!have_song) {
        error = path + ": no 'song' order list";
        return false;
    }
    return true;
}

std::string check_song(const Song& song) {
    std::string faults;
    char line[160];
    for (size_t o = 0; o < song.orders.size(); ++o) {
        bool notes = false;
        for (int row = 0; row < ROWS; ++row) {
            for (int ch = 0; ch < CHANNELS; ++ch) {
                const Cell& c = song.orders[o][row][ch];
                notes |= c.note >= 1 && c.note <= 96;
                const bool flow =
                    c.effect == 0x0B || c.effect == 0x0D || c.effect == 0x0F ||
                    (c.effect == 0x0E && ((c.param >> 4) == 6 || (c.param >> 4) == 0xE));
                if (flow) {
                    std::snprintf(
                        line, sizeof line,
                        "order %zu row %d channel %d: effect %X%02X changes the song's flow\n", o,
                        row, ch + 1, c.effect, c.param);
                    faults += line;
                }
                if (c.effect > 0x23) {
                    std::snprintf(line, sizeof line, "order %zu row %d channel %d: no effect %X\n",
                                  o, row, ch + 1, c.effect);
                    faults += line;
                }
            }
        }
        if (!notes) {
            std::snprintf(line, sizeof line, "order %zu plays no note\n", o);
            faults += line;
        }
        if (o > 0 && song.orders[o] == song.orders[o - 1]) {
            std::snprintf(line, sizeof line, "order %zu repeats order %zu exactly\n", o, o - 1);
            faults += line;
        }
    }
    return faults;
}

} // namespace songbuilder
