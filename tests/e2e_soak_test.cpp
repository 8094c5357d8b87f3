// A soak: random keys, mouse events and resizes on random file pairs. The
// program must never crash or hang, and every settled screen keeps its
// invariants. The seed is fixed and printed with every failure.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <random>

namespace {

constexpr unsigned SEED = 20261213;

struct soak_pair {
    std::string a;
    std::string b;
};

// A number from 0 to n - 1.
int pick(std::mt19937 &random, int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
}

std::string random_bytes(std::mt19937 &random, size_t n) {
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(pick(random, 4) == 0 ? pick(random, 256) : 'a' + pick(random, 3));
    }
    return s;
}

// What the bottom bar may show in place of the status text: a prompt, or a
// message until the next key.
bool prompt_or_message(const std::string &shown) {
    for (const char *start : {"Go to", "Find", "Not a", "Not f", "Ident", "Diffe", "Regio", "No ne",
                              "No pr", "No di"}) {
        if (shown.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// Checks what every settled screen shows; returns a description of what is
// wrong. With `shifted`, the extent is not known and labels are not checked;
// with `relaid`, "t" or "w" may have changed the bytes per row.
std::string check_screen(const term_session &t, uint64_t max_size, bool shifted, bool relaid) {
    const int rows = t.rows();
    const int cols = t.cols();
    for (int col = 0; col < cols; ++col) {
        for (int row : {0, rows - 1}) {
            const screen_cell c = t.cell(row, col);
            if (c.bg != WHITE || c.fg != BLACK || !c.bold) {
                return "bar broken at " + std::to_string(row) + "," + std::to_string(col);
            }
        }
    }
    const std::string status = t.text(rows - 1, 2, 5);
    if (cols >= 15 && status != "Quit:" && !prompt_or_message(status)) {
        return "status text missing: " + t.row_text(rows - 1);
    }
    if (cols >= 8 && t.text(2, 3, 4) == "Keys") {
        return ""; // the help screen covers the body
    }
    // On narrow screens the status text is cut before it names the view.
    const std::string bar = t.row_text(rows - 1);
    const bool mixed = bar.find("Full View") != std::string::npos;
    if (!mixed && bar.find("Mixed View") == std::string::npos) {
        return "";
    }
    if (mixed) {
        int cursors = 0;
        for (int row = 2; row <= rows - 10; ++row) {
            for (int col = 2; col <= cols - 3; ++col) {
                cursors += t.cell(row, col).bg == YELLOW ? 1 : 0;
            }
        }
        if (cursors != 1) {
            return std::to_string(cursors) + " cursor cells";
        }
    }
    // Consecutive row labels step by bytes_per_row (where they fit their digits).
    // Once "t" or "w" has been pressed, the rows may have any of the layouts
    // those keys make, or none may fit a byte.
    const row_layout g = row_geometry(cols, max_size);
    std::vector<int> steps = {g.bytes_per_row};
    if (relaid) {
        steps.push_back(0);
        for (const byte_mode mode : {MODE_ASCII, MODE_HEX_TEXT}) {
            for (const bool grid : {false, true}) {
                steps.push_back(layout_rows(cols, g.digits, mode, grid).bytes_per_row);
            }
        }
    }
    const int first = mixed ? rows - 7 : 3;
    if (!shifted && (relaid || g.column_units > 1) && t.text(first, 2 + 2 + g.digits, 1) == " ") {
        // The first label fits its digits; the next one is the value a row on,
        // as far as it shows before side A's first cell.
        const std::string l0 = t.text(first, 2, 2 + g.digits);
        if (l0.substr(0, 2) != "0x" ||
            l0.find_first_not_of("0123456789abcdef", 2) != std::string::npos) {
            return "no row label: " + l0;
        }
        const uint64_t v0 = std::stoull(l0.substr(2), nullptr, 16);
        bool stepped = false;
        std::string l1;
        for (const int step : steps) {
            const std::string next =
                row_label(v0 + static_cast<uint64_t>(std::max(step, 0)), g.digits)
                    .substr(0, static_cast<size_t>(g.digits) + 3);
            l1 = t.text(first + 1, 2, static_cast<int>(next.size()));
            stepped = stepped || l1 == next;
        }
        if (!stepped) {
            return "labels " + l0 + " and " + l1 + " do not step by " +
                   std::to_string(g.bytes_per_row);
        }
    }
    return "";
}

} // namespace

TEST(Soak, RandomEventsKeepTheScreenWhole) {
    std::mt19937 random(SEED);
    temp_dir dir;
    const std::string base = random_bytes(random, 5000);
    std::string changed = base;
    for (int i = 0; i < 40; ++i) {
        changed[static_cast<size_t>(pick(random, static_cast<int>(changed.size())))] ^= 0x20;
    }
    const std::vector<soak_pair> pairs = {
        {"", ""},        {"x", "x"},
        {base, base},    {base, base.substr(0, 3000)},
        {base, changed}, {random_bytes(random, 20), random_bytes(random, 33)},
    };
    const std::string keys_pool[] = {
        "m",
        "v",
        "n",
        "p",
        "x",
        "M",
        "V",
        "Q",
        "N",
        "\t",
        "\r",
        "\003",
        "\032",
        "\021",
        "\023",
        std::string(keys::UP),
        std::string(keys::DOWN),
        std::string(keys::LEFT),
        std::string(keys::RIGHT),
        std::string(keys::PAGE_UP),
        std::string(keys::PAGE_DOWN),
        "\033[15~",
        "\033OP",
        "\033[2~",
        "\033[H",
        "\033[1;5C",
        // The keys beyond the first ones: prompts, searches, help, the shift.
        "g",
        "/",
        "?",
        "i",
        "h",
        "\033[1~",
        "\033[4~",
        " ",
        "b",
        "[",
        "]",
        "{",
        "}",
        "=",
        "a",
        "0",
        "1",
        "x",
        "%",
        "+",
        "\177",
        // Hex and text, and rows on the grid.
        "t",
        "w",
    };
    int sessions = 0;
    for (size_t pi = 0; pi < pairs.size(); ++pi) {
        const std::string name_a = std::string("a") + std::to_string(pi);
        const std::string name_b = std::string("b") + std::to_string(pi);
        const std::string a = dir.file(name_a, pairs[pi].a);
        const std::string b = dir.file(name_b, pairs[pi].b);
        const uint64_t max_size = std::max(pairs[pi].a.size(), pairs[pi].b.size());
        int rows = 25;
        int cols = 80;
        auto t = std::make_unique<term_session>(std::vector<std::string>{name_a, name_b}, rows,
                                                cols, "screen-256color", std::vector<std::string>{},
                                                nullptr, dir.root());
        ++sessions;
        ASSERT_TRUE(t->wait_until([&] { return t->cell(rows - 1, 0).bg == WHITE; }))
            << "seed " << SEED << " pair " << pi;
        bool shifted = false;
        bool relaid = false;
        for (int step = 0; step < 60; ++step) {
            const int what = pick(random, 10);
            std::string event;
            if (what < 6) {
                event = keys_pool[pick(random, static_cast<int>(std::size(keys_pool)))];
                shifted = shifted || event == "[" || event == "]" || event == "{" || event == "}" ||
                          event == "a";
                relaid = relaid || event == "t" || event == "w";
                t->send(event);
                t->settle(40);
            } else if (what < 8) {
                const int row = pick(random, rows);
                const int col = pick(random, cols);
                event = std::string("mouse at ") + std::to_string(row) + "," + std::to_string(col);
                if (what == 6) {
                    t->click(row, col);
                } else {
                    t->double_click(row, col);
                }
                t->settle(250);
            } else {
                const bool too_small = pick(random, 6) == 0;
                rows = too_small ? 10 + pick(random, 6) : 16 + pick(random, 40);
                cols = 10 + pick(random, 150);
                event =
                    std::string("resize to ") + std::to_string(rows) + "x" + std::to_string(cols);
                t->resize(rows, cols);
                if (too_small) {
                    ASSERT_EQ(t->wait_exit(), 1) << "seed " << SEED << " after " << event;
                    rows = 16 + pick(random, 40);
                    cols = 10 + pick(random, 150);
                    t = std::make_unique<term_session>(
                        std::vector<std::string>{name_a, name_b}, rows, cols, "screen-256color",
                        std::vector<std::string>{}, nullptr, dir.root());
                    ++sessions;
                    ASSERT_TRUE(t->wait_until([&] { return t->cell(rows - 1, 0).bg == WHITE; }));
                    continue;
                }
                t->settle(150);
            }
            ASSERT_TRUE(t->running())
                << "seed " << SEED << " pair " << pi << " step " << step << " after " << event;
            const std::string problem = check_screen(*t, max_size, shifted, relaid);
            ASSERT_EQ(problem, "")
                << "seed " << SEED << " pair " << pi << " step " << step << " after " << event;
        }
        // Escape leaves a prompt or the help (or quits); "q" then quits.
        t->send("\033q");
        ASSERT_EQ(t->wait_exit(), 0) << "seed " << SEED << " pair " << pi;
    }
    EXPECT_GE(sessions, static_cast<int>(pairs.size()));
}
