// Going anywhere and the prompt: the go-to text, End, a screenful, and the
// prompt's line editing.
#include "go_to.h"
#include "prompt.h"
#include "terminal.h"
#include "viewer.h"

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
    };
    for (const offset_case &c : cases) {
        EXPECT_EQ(parse_offset(c.text, c.top, c.max_size), c.at) << "\"" << c.text << "\"";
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

TEST(Prompt, EditingKeys) {
    prompt_state p{prompt_kind::go_to, ""};
    for (int key : {'0', 'x', '1', 'F'}) {
        EXPECT_EQ(edit_prompt(p, key, MODE_ASCII), prompt_outcome::editing);
    }
    EXPECT_EQ(p.text, "0x1F");
    EXPECT_EQ(prompt_line(p), "Go to offset: 0x1F");
    // A byte that can never be part of an offset is refused.
    for (int key : {int{'g'}, int{'q'}, int{' '}, int{'/'}, KEY_LEFT, 200}) {
        EXPECT_EQ(edit_prompt(p, key, MODE_ASCII), prompt_outcome::refused) << key;
    }
    EXPECT_EQ(edit_prompt(p, KEY_BACKSPACE, MODE_ASCII), prompt_outcome::editing);
    EXPECT_EQ(edit_prompt(p, 127, MODE_ASCII), prompt_outcome::editing);
    EXPECT_EQ(p.text, "0x");
    EXPECT_EQ(edit_prompt(p, 21, MODE_ASCII), prompt_outcome::editing); // Ctrl-U
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(edit_prompt(p, KEY_BACKSPACE, MODE_ASCII), prompt_outcome::editing);
    EXPECT_EQ(edit_prompt(p, '\r', MODE_ASCII), prompt_outcome::entered);
    EXPECT_EQ(edit_prompt(p, KEY_ENTER, MODE_ASCII), prompt_outcome::entered);
    EXPECT_EQ(edit_prompt(p, KEY_ESCAPE, MODE_ASCII), prompt_outcome::cancelled);
    // At most 40 characters.
    p.text = std::string(40, '1');
    EXPECT_EQ(edit_prompt(p, '1', MODE_ASCII), prompt_outcome::refused);

    // A find in ASCII mode takes any byte but control characters, 64 at most.
    prompt_state f{prompt_kind::find_forward, ""};
    for (int key : {int{'h'}, int{' '}, int{'%'}, 0xc3, 0xa9}) {
        EXPECT_EQ(edit_prompt(f, key, MODE_ASCII), prompt_outcome::editing) << key;
    }
    EXPECT_EQ(edit_prompt(f, '\t', MODE_ASCII), prompt_outcome::refused);
    EXPECT_EQ(edit_prompt(f, KEY_BACKSPACE, MODE_ASCII), prompt_outcome::editing);
    EXPECT_EQ(f.text, "h %"); // a character of two bytes goes as a whole
    f.text = std::string(64, 'x');
    EXPECT_EQ(edit_prompt(f, 'x', MODE_ASCII), prompt_outcome::refused);
    // In hex mode: hex digits and spaces, 128 digits at most.
    prompt_state h{prompt_kind::find_backward, ""};
    for (int key : {'d', 'E', ' ', '0'}) {
        EXPECT_EQ(edit_prompt(h, key, MODE_HEX), prompt_outcome::editing) << key;
    }
    EXPECT_EQ(edit_prompt(h, 'g', MODE_HEX), prompt_outcome::refused);
    EXPECT_EQ(prompt_line(h), "Find backward: dE 0");
    // Too wide for the bar: the start of the text gives way, its end stays.
    prompt_state w{prompt_kind::find_forward, "0123456789abcdef"};
    EXPECT_EQ(prompt_line(w, 22), "Find: 0123456789abcdef");
    EXPECT_EQ(prompt_line(w, 21), "Find: <23456789abcdef");
    EXPECT_EQ(prompt_line(w, 10), "Find: <def");
    h.text = std::string(128, 'a');
    EXPECT_EQ(edit_prompt(h, 'a', MODE_HEX), prompt_outcome::refused);
    EXPECT_EQ(edit_prompt(h, ' ', MODE_HEX), prompt_outcome::editing);
}
