// Every text bivisor writes, at its longest, against an 80-column terminal;
// counts and their nouns; offsets in messages; the choice among a text's forms.
#include "aligned_view.h"
#include "cell_map.h"
#include "command_line.h"
#include "diff_index.h"
#include "go_to.h"
#include "help.h"
#include "inputs.h"
#include "layout.h"
#include "moved_view.h"
#include "prompt.h"
#include "texts.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// The largest numbers the texts must hold whole: a 10-digit size or count,
// and the largest offset in a file of that size.
constexpr uint64_t SIZE = 9999999999;
constexpr uint64_t OFFSET = SIZE - 1;
constexpr int64_t SHIFT = 0x1ffffffff;
const std::string SIZE_TEXT = "9999999999";

// What an 80 x 24 screen gives the bottom bar's text and each help line.
int bar_columns() {
    const screen_layout l = layout_for(24, 80, VIEW_MIXED);
    return l.cols - l.bar_text_col;
}

// The text of a message as an 80-column bottom bar shows it.
std::string on_the_bar(const std::vector<std::string> &forms) {
    return fitting_form(forms, bar_columns());
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(CountText, OneRuleForEveryCount) {
    EXPECT_EQ(count_text(0, "piece", "pieces"), "0 pieces");
    EXPECT_EQ(count_text(1, "piece", "pieces"), "1 piece");
    EXPECT_EQ(count_text(2, "region", "regions"), "2 regions");
    EXPECT_EQ(count_text(1, "byte differs", "bytes differ"), "1 byte differs");
    EXPECT_EQ(count_text(UINT64_MAX, "byte", "bytes"), "18446744073709551615 bytes");
    EXPECT_EQ(human_size(1), "1 byte");
    EXPECT_EQ(human_size(0), "0 bytes");
}

TEST(CountText, TheMessagesUseIt) {
    const alignment_counts one{.pieces = 1, .changed = 1, .inserted = 1, .removed = 1};
    EXPECT_EQ(alignment_text(1, one, 0, 0, 1, 1).front(),
              "Aligned in 1 piece: 1 changed, 1 inserted, 1 removed, 0 moved | A 1 B 1 bytes");
    EXPECT_EQ(alignment_text(0, {}, 0, 0, 0, 0).front(),
              "Aligned in 0 pieces: 0 changed, 0 inserted, 0 removed, 0 moved | A 0 B 0 bytes");
    EXPECT_EQ(region_text({true, {5, 5}, 1}, 1), "Region 1 of 1: 0x5, 1 byte");
    const std::vector<std::string> help = help_lines(1, 1, 1, 0, 0, 1);
    EXPECT_EQ(help.at(help.size() - 2), "A 1 bytes, B 1 bytes; 1 region.");
    EXPECT_EQ(help.back(), "A map cell holds 1 byte.");
    EXPECT_EQ(help_lines(5, 5, 0, 5, 0, 0).back(), "A map cell holds 1 byte.");
    EXPECT_EQ(help_lines(500, 5, 2, 3, 0, 2).back(), "A map cell holds 3 or 2 bytes.");
}

TEST(HexOffset, UnpaddedLowerCase) {
    EXPECT_EQ(hex_offset(0), "0x0");
    EXPECT_EQ(hex_offset(0x40c), "0x40c");
    EXPECT_EQ(hex_offset(UINT64_MAX), "0xffffffffffffffff");
    EXPECT_EQ(region_text({true, {0x40c, 0x40d}, 3}, 45), "Region 3 of 45: 0x40c, 2 bytes");
}

TEST(FittingForm, TheLongestThatFitsOrTheLastCut) {
    const std::vector<std::string> forms = {"Differ at 0x10: 3 regions", "0x10: 3 regions"};
    EXPECT_EQ(fitting_form(forms, 80), forms[0]);
    EXPECT_EQ(fitting_form(forms, 25), forms[0]);
    EXPECT_EQ(fitting_form(forms, 24), forms[1]);
    EXPECT_EQ(fitting_form(forms, 15), forms[1]);
    EXPECT_EQ(fitting_form(forms, 8), "0x10: 3 ");
    EXPECT_EQ(fitting_form(forms, 0), "");
    EXPECT_EQ(fitting_form({}, 10), "");
}

TEST(Texts, VerdictsKeepEverySizeAndCountAt80Columns) {
    const std::string first = hex_offset(OFFSET);
    struct verdict_case {
        diff_counts counts;
        int64_t shift;
        std::vector<std::string> numbers; // what the bar must show whole
    };
    const verdict_case cases[] = {
        {{}, 0, {SIZE_TEXT}},
        {{}, SHIFT, {SIZE_TEXT, "+0x1ffffffff"}},
        {{}, -SHIFT, {SIZE_TEXT, "-0x1ffffffff"}},
        {{SIZE, SIZE, OFFSET, OFFSET}, 0, {first, SIZE_TEXT + " regions", SIZE_TEXT + " bytes"}},
        // The shift, which the names row shows, is the one thing that gives way.
        {{SIZE, SIZE, OFFSET, OFFSET}, -SHIFT, {first, SIZE_TEXT + " regions"}},
        {{1, 1, OFFSET, OFFSET}, 0x200, {first, "1 region", "1 byte", "B +0x200"}},
    };
    for (const verdict_case &c : cases) {
        const std::string shown = on_the_bar(verdict_text(c.counts, c.shift, SIZE, SIZE));
        EXPECT_LE(shown.size(), static_cast<size_t>(bar_columns())) << shown;
        EXPECT_NE(shown.find("A " + SIZE_TEXT + " B " + SIZE_TEXT), std::string::npos) << shown;
        for (const std::string &n : c.numbers) {
            EXPECT_NE(shown.find(n), std::string::npos) << n << " in " << shown;
        }
    }
}

TEST(Texts, AVerdictOnANarrowBarLosesWordsNotSizes) {
    // "i" with a shift on an 80-column screen, and narrower.
    const std::vector<std::string> forms =
        verdict_text({1, 1, 0x1234, 0x1234}, 0x200, 20000000, 20000512);
    EXPECT_EQ(on_the_bar(forms),
              "Differ at 0x1234, B +0x200: 1 region, 1 byte | A 20000000 B 20000512 bytes");
    EXPECT_EQ(fitting_form(forms, 60),
              "Differ at 0x1234: 1 region, 1 byte | A 20000000 B 20000512");
    EXPECT_EQ(fitting_form(forms, 52), "0x1234: 1 region, 1 byte | A 20000000 B 20000512");
    // What fits stays as it was.
    EXPECT_EQ(on_the_bar(verdict_text({1, 1, 0x1234, 0x1234}, 0, 2000, 2512)),
              "Differ: first at 0x1234, 1 region, 1 byte differs | A 2000 B 2512 bytes");
    EXPECT_EQ(on_the_bar(verdict_text({}, 0x200, 2000, 2512)),
              "Identical with B shifted +0x200 | A 2000 B 2512 bytes");
}

TEST(Texts, AlignedVerdictKeepsEveryCountAt80Columns) {
    // Half of each side moved: every count has ten digits.
    const std::string shown =
        on_the_bar(alignment_text(SIZE, {SIZE, SIZE, SIZE, SIZE}, SIZE / 2, SIZE / 2, SIZE, SIZE));
    EXPECT_LE(shown.size(), static_cast<size_t>(bar_columns())) << shown;
    EXPECT_EQ(shown, "~9999999999 +5000000000 -5000000000 >4999999999 | A 9999999999 B 9999999999");
    EXPECT_EQ(
        on_the_bar(alignment_text(3, {.pieces = 3, .changed = 100, .inserted = 20, .removed = 0}, 0,
                                  0, 1000, 1020)),
        "3 pieces: 100 changed, 20 inserted, 0 removed, 0 moved | A 1000 B 1020");
    // Words go before numbers: the pieces' count stays while anything else fits.
    EXPECT_EQ(on_the_bar(alignment_text(1, {.pieces = 1, .changed = 800000, .inserted = 512}, 0, 0,
                                        2000000, 2000512)),
              "1 piece: 800000 chg, 512 ins, 0 rem, 0 mov | A 2000000 B 2000512");
}

TEST(Texts, BarTextsFit80Columns) {
    const std::string total = std::to_string(SIZE);
    const std::vector<std::string> texts = {
        region_text({true, {OFFSET - SIZE / 2, OFFSET}, SIZE}, SIZE),
        PAST_THE_END,
        too_long_text(),
        status_text(MODE_ASCII, VIEW_MIXED),
        status_text(MODE_HEX, VIEW_MIXED),
        status_text(MODE_HEX_TEXT, VIEW_FULL),
        status_text(MODE_ASCII, VIEW_FULL),
        std::string(prompt_label(prompt_kind::find_backward, MODE_HEX)) + "0x" + total,
    };
    for (const std::string &text : texts) {
        EXPECT_LE(text.size(), static_cast<size_t>(bar_columns())) << text;
    }
    // The top bar's label, both offsets in the aligned view, in the columns
    // before the label's end.
    const screen_layout l = layout_for(24, 80, VIEW_MIXED);
    EXPECT_LE(static_cast<int>(offset_label(OFFSET, OFFSET).size()), l.offset_end);
}

TEST(Texts, TheHelpShowsWholeAt80x24) {
    const screen_layout l = layout_for(24, 80, VIEW_MIXED);
    cell_map map;
    build_partition(map, l.map_width, l.map_height, SIZE);
    for (const auto &[shift, monochrome] :
         {std::pair{int64_t{0}, false}, std::pair{SHIFT, false}, std::pair{-SHIFT, false},
          std::pair{int64_t{0}, true}}) {
        const std::vector<std::string> lines =
            help_lines(SIZE, SIZE, map.cell_size, map.long_cells, shift, SIZE, {}, {}, monochrome);
        EXPECT_LE(static_cast<int>(lines.size()), l.help_last_row - l.help_first_row + 1);
        for (const std::string &line : lines) {
            // The panel starts each line with a blank.
            EXPECT_LE(static_cast<int>(line.size()) + 1, l.help_width) << line;
        }
        const std::string all = [&] {
            std::string text;
            for (const std::string &line : lines) {
                text += line + "\n";
            }
            return text;
        }();
        EXPECT_NE(all.find("A " + SIZE_TEXT + " bytes, B " + SIZE_TEXT), std::string::npos);
        EXPECT_NE(all.find(SIZE_TEXT + " regions"), std::string::npos);
        EXPECT_NE(all.find(std::to_string(map.cell_size)), std::string::npos);
        // The colours' lines name the moved bytes' look, and the map's mark without colours.
        EXPECT_NE(all.find(monochrome ? "underlined moved" : "magenta moved"), std::string::npos);
        EXPECT_NE(all.find(monochrome ? "m moved" : "magenta moved, cyan"), std::string::npos);
    }
}

TEST(Texts, CommandLineTextsFit80Columns) {
    for (const std::string &text : {usage_text(), help_text()}) {
        for (const std::string &line : lines_of(text)) {
            EXPECT_LE(line.size(), 80U) << line;
        }
    }
}

TEST(RegionStopText, NamedPartsSayWhatTheyAreWithEveryNumberKept) {
    const auto stop = [](uint64_t number, uint64_t total, aligned_region g, named_kind kind,
                         uint64_t other) {
        region_stop s;
        s.found = true;
        s.number = number;
        s.total = total;
        s.part = named_part{g, kind, other};
        return region_stop_text(s);
    };
    EXPECT_EQ(stop(2, 5, {0x3850f000, 0, 0x38400000, 1048576}, named_kind::moved_from, 0x6400000),
              (std::vector<std::string>{
                  "Region 2 of 5: moved from A 0x6400000, 1048576 bytes | A 0x3850f000 0, B "
                  "0x38400000 1048576",
                  "Region 2 of 5: moved from A 0x6400000, 1048576 bytes",
                  "2 of 5: moved from A 0x6400000, 1048576 bytes"}));
    EXPECT_EQ(stop(5, 5, {0x40000000, 0, 0x3fff1000, 65536}, named_kind::copy_of, 0xc800000)[1],
              "Region 5 of 5: copy of A 0xc800000, 65536 bytes");
    EXPECT_EQ(stop(1, 5, {0x6400000, 1048576, 0x6400000, 0}, named_kind::moved_to, 0x38400000)[1],
              "Region 1 of 5: moved to B 0x38400000, 1048576 bytes");
    EXPECT_EQ(stop(1, 1, {7, 0, 9, 1}, named_kind::copy_of, 0)[1],
              "Region 1 of 1: copy of A 0x0, 1 byte");
    EXPECT_EQ(stop(3, 45, {0x1234, 9, 0x1300, 12}, named_kind::plain, 0),
              (std::vector<std::string>{"Region 3 of 45: A 0x1234 9, B 0x1300 12",
                                        "3 of 45: A 0x1234 9, B 0x1300 12"}));
    // At 80 columns with 10-digit numbers, every count and the other end's
    // offset stay whole.
    for (const named_kind kind :
         {named_kind::moved_from, named_kind::copy_of, named_kind::moved_to}) {
        const bool in_a = kind == named_kind::moved_to;
        const aligned_region g = in_a ? aligned_region{OFFSET, SIZE, OFFSET, 0}
                                      : aligned_region{OFFSET, 0, OFFSET, SIZE};
        const std::string shown = on_the_bar(stop(SIZE, SIZE, g, kind, OFFSET));
        EXPECT_EQ(shown.find("Region " + SIZE_TEXT + " of " + SIZE_TEXT + ": "), 0U) << shown;
        EXPECT_NE(shown.find(" 0x2540be3fe, " + SIZE_TEXT + " bytes"), std::string::npos) << shown;
    }
}
