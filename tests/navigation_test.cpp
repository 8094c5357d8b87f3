// Going anywhere and the prompt: the go-to text, End, a screenful, and the
// prompt's line editing.
#include "go_to.h"
#include "key_event.h"
#include "offsets.h"
#include "prompt.h"
#include "viewer.h"

#include <chrono>
#include <clocale>
#include <gtest/gtest.h>

TEST(ParseOffset, HexDecimalRelativePercentAndClamping) {
    struct offset_case {
        const char *text;
        uint64_t top;
        uint64_t max_size;
        std::optional<uint64_t> at;
    };
    const offset_case cases[] = {
        {"0x1f4", 0, 1000, 500},
        {"0X1F4", 0, 1000, 500}, // either case
        {"0x1F4", 0, 1000, 500},
        {"500", 0, 1000, 500},
        {"0500", 0, 1000, 500}, // decimal, leading zeros
        {"+16", 100, 1000, 116},
        {"-16", 100, 1000, 84},
        {"+0x10", 100, 1000, 116},
        {"-0x10", 100, 1000, 84},
        {"-200", 100, 1000, 0}, // clamped at the start
        {"5000", 0, 1000, 999}, // clamped at the last byte
        {"+999999", 500, 1000, 999},
        {"0x0", 500, 1000, 0},
        {"0", 500, 0, 0}, // both files empty
        {"7", 0, 0, 0},
        {"0%", 500, 1000, 0},
        {"50%", 0, 1000, 500},
        {"100%", 0, 1000, 999},
        {"250%", 0, 1000, 999},
        {"33%", 0, 7, 2},
        {"50%", 0, UINT64_MAX, UINT64_MAX / 2},
        {"0xffffffffffffffff", 0, UINT64_MAX, UINT64_MAX - 1},
        {"18446744073709551615", 0, 10, 9},
        {"+18446744073709551615", 5, 10, 9},
        {"0x10000000000000000", 0, 10, std::nullopt}, // past 64 bits
        {"18446744073709551616", 0, 10, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"0x", 0, 10, std::nullopt},
        {"+", 0, 10, std::nullopt},
        {"-0x", 0, 10, std::nullopt},
        {"%", 0, 10, std::nullopt},
        {"+50%", 0, 10, std::nullopt},
        {"0x1g", 0, 10, std::nullopt},
        {"1f", 0, 10, std::nullopt}, // hex needs 0x
        {"x10", 0, 10, std::nullopt},
        {"1-2", 0, 10, std::nullopt},
        {"0x%", 0, 10, std::nullopt},
        // Binary suffixes on decimal and hex numbers, absolute or relative.
        {"64k", 0, uint64_t{1} << 40, 0x10000},
        {"64K", 0, uint64_t{1} << 40, std::nullopt}, // the suffixes as written
        {"1m", 0, uint64_t{1} << 40, std::nullopt},
        {"1M", 0, uint64_t{1} << 40, 0x100000},
        {"2G", 0, uint64_t{1} << 40, uint64_t{2} << 30},
        {"1T", 0, uint64_t{2} << 40, uint64_t{1} << 40},
        {"0x10k", 0, uint64_t{1} << 40, 0x4000},
        {"+1k", 0x100, uint64_t{1} << 40, 0x500},
        {"-1k", 0x1000, uint64_t{1} << 40, 0xc00},
        {"1M", 0, 1000, 999},               // clamped like any offset
        {"16777216T", 0, 10, std::nullopt}, // past 64 bits once multiplied
        {"k", 0, 10, std::nullopt},
        {"0xk", 0, 10, std::nullopt},
        {"1kk", 0, 10, std::nullopt},
        {"1k%", 0, 10, std::nullopt},
        {"1.5k", 0, 10000, std::nullopt},
        // A decimal fraction before "%".
        {"1.5%", 0, 1000, 15},
        {"0.5%", 0, 1000, 5},
        {".5%", 0, 1000, 5},
        {"12.25%", 0, 400, 49},
        {"99.99%", 0, 10000, 9999},
        {"99.999%", 0, 10000, 9999},
        {"100.0%", 0, 1000, 999},
        {"33.333333333333333333333%", 0, 3000000, 999999},
        {"50.5%", 0, UINT64_MAX, uint64_t{9315605757223323565u}},
        {"5.%", 0, 1000, std::nullopt},
        {".%", 0, 1000, std::nullopt},
        {"1.2.3%", 0, 1000, std::nullopt},
        {"1,5%", 0, 1000, std::nullopt},
        {"-1.5%", 0, 1000, std::nullopt},
        // Blanks around the text are not part of it; anything else is.
        {" 500 ", 0, 1000, 500},
        {"#1000", 0, 10000, std::nullopt},
        {"5 00", 0, 1000, std::nullopt},
        {"   ", 0, 1000, std::nullopt},
        {"000000000000000000000000000000000000000000000001", 0, 1000, 1}, // 48 characters
    };
    for (const offset_case &c : cases) {
        EXPECT_EQ(parse_offset(c.text, c.top, c.max_size), c.at) << "\"" << c.text << "\"";
    }
}

TEST(ParseGoTo, SaysTheDirectionAndAnOffsetPastTheEnd) {
    struct go_case {
        const char *typed;
        uint64_t at;
        int direction;
        bool past_end;
    };
    // An extent of 1000 bytes, the top row at 500.
    const go_case cases[] = {
        {"0x10", 0x10, 0, false}, {" +16 ", 516, 1, false}, {"-0x10", 484, -1, false},
        {"999", 999, 0, false},   {"1000", 999, 0, true},   {"+500", 999, 1, true},
        {"+499", 999, 1, false},  {"-600", 0, -1, false},   {"100%", 999, 0, false},
        {"250%", 999, 0, false},  {"1T", 999, 0, true},     {"0xffffffffffffffff", 999, 0, true},
    };
    for (const go_case &c : cases) {
        const std::optional<go_to_target> t = parse_go_to(c.typed, 500, 1000);
        ASSERT_TRUE(t) << c.typed;
        EXPECT_EQ(t->at, c.at) << c.typed;
        EXPECT_EQ(t->direction, c.direction) << c.typed;
        EXPECT_EQ(t->past_end, c.past_end) << c.typed;
    }
    EXPECT_FALSE(parse_go_to("x", 500, 1000));
    EXPECT_FALSE(parse_go_to("  ", 500, 1000));
    EXPECT_TRUE(parse_go_to("1", 0, 0)->past_end); // nothing to go to in an empty extent
    EXPECT_FALSE(parse_go_to("0", 0, 0)->past_end);
}

TEST(GoToTop, OffTheGridWhereAskedOnItRoundedDownButNeverBackward) {
    struct top_case {
        uint64_t from, at;
        int direction, width;
        uint64_t top;
    };
    // An extent of 0x1100 bytes; a width of 0 is off the grid.
    const top_case cases[] = {
        {0x10a7, 0x10a8, 1, 0, 0x10a8},  {0x10a7, 0x10a8, 1, 16, 0x10b0},
        {0x10a0, 0x10a1, 1, 16, 0x10b0}, {0x10a0, 0x10b0, 1, 16, 0x10b0},
        {0x10a7, 0x10c5, 1, 16, 0x10c0}, {0x10a7, 0x10a6, -1, 16, 0x10a0},
        {0x10a7, 0x1003, 0, 16, 0x1000}, {0x10a7, 0x10a7, 0, 16, 0x10a0},
        {0x10a7, 0x10a7, 1, 16, 0x10a7}, {0x10a7, 0x10a7, -1, 16, 0x10a0},
        {0x10f5, 0x10f6, 1, 16, 0x10f5}, {0x10f0, 0x10ff, 1, 16, 0x10f0},
        {0x0, 0x10ff, 1, 8, 0x10f8},     {0x10a7, 0x1003, 0, 0, 0x1003},
    };
    for (const top_case &c : cases) {
        EXPECT_EQ(go_to_top(c.from, c.at, c.direction, c.width, 0x1100), c.top)
            << std::hex << c.from << " " << c.at << " " << c.direction << " " << c.width;
    }
}

TEST(EndAndScreens, StopWherePageDownAndPageUpStop) {
    // End is where Page Down, pressed from 0 again and again, comes to rest.
    for (int column_units : {2, 5, 17}) {
        for (uint64_t max_size : {0u, 1u, 2u, 3u, 17u, 18u, 97u, 98u, 100u, 1000u}) {
            uint64_t top = 0;
            for (int i = 0; i < 2000; ++i) {
                top = scroll_row_down(top, column_units, max_size);
            }
            EXPECT_EQ(end_offset(column_units, max_size), top) << column_units << " " << max_size;
            EXPECT_EQ(scroll_row_down(top, column_units, max_size), top);
        }
    }
    EXPECT_EQ(end_offset(17, 100), 96u);
    EXPECT_EQ(end_offset(17, 97), 80u);
    EXPECT_EQ(end_offset(1, 1000), 0u); // no byte fits a row: nothing moves
    EXPECT_EQ(end_offset(17, uint64_t{6} << 30), ((uint64_t{6} << 30) - 2) / 16 * 16);
    // A screenful is that many row steps, stopping at the same ends.
    EXPECT_EQ(page_forward(0, 17, 1000, 5), 80u);
    EXPECT_EQ(page_forward(900, 17, 1000, 20), 996u); // the phase of 900 is kept
    EXPECT_EQ(page_back(80, 17, 5), 0u);
    EXPECT_EQ(page_back(40, 17, 2), 8u);
    EXPECT_EQ(page_back(40, 1, 5), 40u);
}

TEST(EndAndScreens, EndShowsTheLastFullScreen) {
    // R rows of W bytes: the row holding the last byte starts at
    // L = (extent - 1) / W * W, and End puts it at the bottom of the view.
    struct end_case {
        int column_units; // W + 1
        uint64_t extent;
        int rows;
        uint64_t top;
    };
    const end_case cases[] = {
        {17, 0, 5, 0},       // an empty extent
        {17, 1, 5, 0},       // one byte
        {17, 16, 5, 0},      // one full row
        {17, 17, 5, 0},      // two rows, fewer than the view holds
        {17, 80, 5, 0},      // exactly one screen
        {17, 81, 5, 16},     // one byte more
        {17, 1000, 5, 928},  // L = 992, four rows above it
        {17, 1000, 20, 688}, // the full view of a 25-row screen
        {17, uint64_t{256} << 20, 34, (uint64_t{256} << 20) - 34 * 16},
        {16, 1000, 5, 930}, // 15 bytes a row: L = 990
        {1, 1000, 5, 0},    // no byte fits a row: nothing moves
        {17, 1000, 0, 0},
    };
    for (const end_case &c : cases) {
        const uint64_t top = last_screen_offset(c.column_units, c.extent, c.rows);
        EXPECT_EQ(top, c.top) << c.column_units << " " << c.extent << " " << c.rows;
        if (c.column_units > 1 && c.extent > 0 && c.rows > 0) {
            // The last byte is on the screen, on its last row.
            const auto step = static_cast<uint64_t>(c.column_units - 1);
            const uint64_t screen = step * static_cast<uint64_t>(c.rows);
            EXPECT_LT(c.extent - 1, top + screen);
            EXPECT_TRUE(top == 0 || c.extent - 1 >= top + screen - step);
        }
    }
}

TEST(EndAndScreens, AShrunkenExtentBringsTheOffsetBackWithinScrollReach) {
    // After a shift change, an offset past where Page Down comes to rest
    // goes there; one before it stays.
    EXPECT_EQ(clamp_to_scrolling(0x527, 17, 1000), 992u); // past the extent
    EXPECT_EQ(clamp_to_scrolling(999, 17, 1000), 992u);
    EXPECT_EQ(clamp_to_scrolling(992, 17, 1000), 992u);
    EXPECT_EQ(clamp_to_scrolling(500, 17, 1000), 500u);
    EXPECT_EQ(clamp_to_scrolling(500, 17, 0), 0u);
    EXPECT_EQ(clamp_to_scrolling(500, 17, 1), 0u);
    EXPECT_EQ(scroll_row_down(992, 17, 1000), 992u);
}

TEST(Prompt, EditingKeys) {
    prompt_state p{prompt_kind::go_to, ""};
    for (int key : {'0', 'x', '1', 'F'}) {
        EXPECT_EQ(edit_prompt(p, key), prompt_outcome::editing);
    }
    EXPECT_EQ(p.text, "0x1F");
    EXPECT_EQ(prompt_line(p, MODE_ASCII), "Go to offset: 0x1F");
    // Keys that cannot be text are refused: control characters, function keys.
    for (int key : {int{'\t'}, 0, 1, 31, LEFT_KEY, OTHER_KEY, 256}) {
        EXPECT_EQ(edit_prompt(p, key), prompt_outcome::refused) << key;
    }
    EXPECT_EQ(p.text, "0x1F");
    EXPECT_EQ(edit_prompt(p, BACKSPACE_KEY), prompt_outcome::editing);
    EXPECT_EQ(edit_prompt(p, 127), prompt_outcome::editing);
    EXPECT_EQ(p.text, "0x");
    EXPECT_EQ(edit_prompt(p, 21), prompt_outcome::editing); // Ctrl-U
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(edit_prompt(p, BACKSPACE_KEY), prompt_outcome::editing);
    EXPECT_EQ(edit_prompt(p, '\r'), prompt_outcome::entered);
    EXPECT_EQ(edit_prompt(p, ENTER_KEY), prompt_outcome::entered);
    EXPECT_EQ(edit_prompt(p, ESCAPE_KEY), prompt_outcome::cancelled);

    // Nothing typed or pasted is dropped or cut, in any prompt: Enter
    // decides what the text means (in hex mode too, where "zz" is no byte string).
    const std::string pasted = "#1000 zz g/q%\xc3\xa9" + std::string(3000, 'x');
    for (prompt_kind kind :
         {prompt_kind::go_to, prompt_kind::find_forward, prompt_kind::find_backward}) {
        prompt_state t{kind, ""};
        for (const char c : pasted) {
            EXPECT_EQ(edit_prompt(t, static_cast<unsigned char>(c)), prompt_outcome::editing);
        }
        EXPECT_EQ(t.text, pasted);
    }
}

TEST(Prompt, LabelsByKindAndMode) {
    EXPECT_STREQ(prompt_label(prompt_kind::go_to, MODE_ASCII), "Go to offset: ");
    EXPECT_STREQ(prompt_label(prompt_kind::go_to, MODE_HEX), "Go to offset: ");
    EXPECT_STREQ(prompt_label(prompt_kind::find_forward, MODE_ASCII), "Find: ");
    EXPECT_STREQ(prompt_label(prompt_kind::find_backward, MODE_ASCII), "Find backward: ");
    EXPECT_STREQ(prompt_label(prompt_kind::find_forward, MODE_HEX), "Find hex: ");
    EXPECT_STREQ(prompt_label(prompt_kind::find_backward, MODE_HEX), "Find hex backward: ");
}

TEST(Prompt, BackspaceTakesACharacterOrAByteThatIsNone) {
    struct backspace_case {
        std::string text;
        std::string left;
    };
    const backspace_case cases[] = {
        {"", ""},
        {"ab", "a"},
        {"a\xc3\xa9", "a"},                     // a two-byte character goes as a whole
        {"a\xe2\x82\xac", "a"},                 // three bytes
        {"a\xf0\x9f\x98\x80", "a"},             // four bytes
        {"a\x80", "a"},                         // a stray continuation byte alone
        {"a\x80\x80", "a\x80"},                 // one of two stray ones
        {"a\xc3", "a"},                         // a first byte without the rest
        {"a\xc3\xa9\xa9", "a\xc3\xa9"},         // a character with one byte too many
        {"a\xe2\x82", "a\xe2"},                 // a character cut short
        {"a\xc0\xaf", "a\xc0"},                 // an overlong form is no character
        {"a\xed\xa0\x80", "a\xed\xa0"},         // nor is a surrogate
        {"a\xf4\x90\x80\x80", "a\xf4\x90\x80"}, // nor a code point past U+10FFFF
        {"\x80\x80\x80\x80", "\x80\x80\x80"},
        {"\xa9", ""},
    };
    for (const backspace_case &c : cases) {
        prompt_state p{prompt_kind::find_forward, c.text};
        edit_prompt(p, BACKSPACE_KEY);
        EXPECT_EQ(p.text, c.left) << testing::PrintToString(c.text);
    }
}

TEST(Prompt, ABurstOfRefusedKeysRingsOnce) {
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    prompt_state p{prompt_kind::find_forward, ""};
    // A paste: keys a millisecond apart, refused ones among them.
    EXPECT_TRUE(rings_bell(p, true, at(0)));
    EXPECT_FALSE(rings_bell(p, true, at(1)));
    EXPECT_FALSE(rings_bell(p, false, at(2)));
    EXPECT_FALSE(rings_bell(p, true, at(3)));
    for (int ms = 4; ms < 5000; ++ms) {
        EXPECT_FALSE(rings_bell(p, ms % 7 == 0, at(ms)));
    }
    // Typed by hand: each refused key rings.
    EXPECT_TRUE(rings_bell(p, true, at(6000)));
    EXPECT_FALSE(rings_bell(p, false, at(6300)));
    EXPECT_TRUE(rings_bell(p, true, at(6600)));
    EXPECT_FALSE(rings_bell(p, false, at(6900)));
    // A burst is keys closer together than KEY_BURST_GAP.
    const int gap = static_cast<int>(KEY_BURST_GAP.count());
    EXPECT_TRUE(rings_bell(p, true, at(8000)));
    EXPECT_FALSE(rings_bell(p, true, at(8000 + gap - 1)));
    EXPECT_TRUE(rings_bell(p, true, at(8000 + 2 * gap - 1)));
}

TEST(Prompt, TheEndOfTheTextStaysInSight) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    prompt_state h{prompt_kind::find_backward, "dE 0"};
    EXPECT_EQ(prompt_line(h, MODE_ASCII), "Find backward: dE 0");
    EXPECT_EQ(prompt_line(h, MODE_HEX), "Find hex backward: dE 0");
    // Too wide for the bar: the start of the text gives way, its end stays.
    prompt_state w{prompt_kind::find_forward, "0123456789abcdef"};
    EXPECT_EQ(prompt_line(w, MODE_ASCII, 22), "Find: 0123456789abcdef");
    EXPECT_EQ(prompt_line(w, MODE_ASCII, 21), "Find: <23456789abcdef");
    EXPECT_EQ(prompt_line(w, MODE_ASCII, 10), "Find: <def");
    EXPECT_EQ(prompt_line(w, MODE_ASCII, 8), "Find: <f");
    // Where the label leaves no room, it gives way too: at least the last
    // character shows after "<" (7 columns: a bar of 10).
    prompt_state g{prompt_kind::go_to, "12345"};
    EXPECT_EQ(prompt_line(g, MODE_ASCII, 7), "Go to<5");
    EXPECT_EQ(prompt_line(g, MODE_ASCII, 15), "Go to offset:<5");
    EXPECT_EQ(prompt_line(g, MODE_ASCII, 16), "Go to offset: <5");
    EXPECT_EQ(prompt_line(g, MODE_ASCII, 17), "Go to offset: <45");
    EXPECT_EQ(prompt_line(g, MODE_ASCII, 19), "Go to offset: 12345");
    EXPECT_EQ(prompt_line(w, MODE_ASCII, 7), "Find:<f");
    prompt_state b{prompt_kind::find_backward, "x\xe6\xbc\xa2"}; // a wide last character
    EXPECT_EQ(prompt_line(b, MODE_HEX, 7), "Find<\xe6\xbc\xa2");
    EXPECT_EQ(prompt_line(b, MODE_HEX, 15), "Find hex bac<\xe6\xbc\xa2");
    // Nothing typed: the label alone, cut at the edge by the bar.
    prompt_state e{prompt_kind::find_backward, ""};
    EXPECT_EQ(prompt_line(e, MODE_HEX, 7), "Find hex backward: ");
    // A text far longer than the bar shows its end, and only its end is decoded.
    prompt_state l{prompt_kind::find_forward, std::string(100000, 'x') + "end"};
    EXPECT_EQ(prompt_line(l, MODE_ASCII, 16), "Find: <xxxxxxend");
    prompt_state u{prompt_kind::find_forward, std::string(100001, 'x') + "\xc3\xa9\xc3\xa9"};
    EXPECT_EQ(prompt_line(u, MODE_ASCII, 10), "Find: <x\xc3\xa9\xc3\xa9");
    setlocale(LC_CTYPE, "C");
}

TEST(Prompt, RefusalsShowTheTextCutBeyondAnyBar) {
    EXPECT_EQ(refusal_text("Not an offset: ", "#1000"), "Not an offset: #1000");
    EXPECT_EQ(refusal_text("Not a byte string: ", "a\tb"), "Not a byte string: a^Ib");
    const std::string huge = refusal_text("Not found: ", std::string(100000, 'x'));
    EXPECT_EQ(huge.substr(0, 14), "Not found: xxx");
    EXPECT_LT(huge.size(), 20000u);
    EXPECT_EQ(too_long_text(), "Too long: at most 1024 bytes");
}
