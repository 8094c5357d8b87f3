// "e" on a real screen: the region at the top written as two hex lines, in
// the fixed and the aligned view, and the refusals.
#include "fixtures.h"
#include "term_session.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Export, RegionAtTheTopAsTwoHexLines) {
    temp_dir dir;
    std::string b = counting(4000);
    b[1000] = 'X';
    b[1002] = 'Y';
    b[3000] = 'Z';
    const std::string a = dir.file("a", counting(4000));
    const std::string pb = dir.file("b", b);
    term_session t({a, pb}, 25, 80);
    wait_first_screen(t);
    // From the top of the file: the first region below, 0x3e8 to 0x3ea.
    t.press("e");
    EXPECT_EQ(bottom_text(t), "Export region to:");
    t.press(dir.root() + "/one.hex\r");
    EXPECT_EQ(bottom_text(t), "Exported 3 bytes of A, 3 of B to " + dir.root() + "/one.hex");
    // 1000 % 251 = 247: f7 f8 f9 against X f8 Y.
    EXPECT_EQ(slurp(dir.root() + "/one.hex"), "f7 f8 f9\n58 f8 59\n");
    // Inside a region: that region; after the last: nothing.
    t.press("g1001\re" + dir.root() + "/two.hex\r");
    EXPECT_EQ(slurp(dir.root() + "/two.hex"), "f7 f8 f9\n58 f8 59\n");
    t.press("g3001\re" + dir.root() + "/none.hex\r");
    EXPECT_EQ(bottom_text(t), "No region here or below to export");
    // A file that cannot be written says why; Escape writes nothing.
    t.press("g0\re" + dir.root() + "/no/such.hex\r");
    EXPECT_EQ(bottom_text(t).substr(0, 43), "Not exported (No such file or directory): /");
    t.press("e\033");
    t.press("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Export, AlignedRegionsAndTheLimit) {
    temp_dir dir;
    const std::string base = counting(8000);
    const std::string b = base.substr(0, 2000) + "INSERT" + base.substr(2000);
    const std::string a = dir.file("a", base);
    const std::string pb = dir.file("b", b);
    term_session t({a, pb}, 25, 80);
    wait_first_screen(t);
    t.press("a");
    EXPECT_TRUE(t.wait_until([&] { return bottom_text(t).find("Align") == std::string::npos; }));
    t.press("e" + dir.root() + "/ins.hex\r");
    EXPECT_EQ(bottom_text(t), "Exported 0 bytes of A, 6 of B to " + dir.root() + "/ins.hex");
    EXPECT_EQ(slurp(dir.root() + "/ins.hex"), "\n49 4e 53 45 52 54\n");
    t.press("q");
    EXPECT_EQ(t.wait_exit(), 0);

    // Two files that differ throughout more than 1 MiB.
    const std::string big_a = dir.file("big_a", std::string(size_t{3} << 20, 'a'));
    const std::string big_b = dir.file("big_b", std::string(size_t{3} << 20, 'b'));
    term_session u({big_a, big_b}, 25, 80);
    wait_first_screen(u);
    u.press("e" + dir.root() + "/big.hex\r");
    EXPECT_TRUE(u.wait_until([&] { return bottom_text(u) == "Region over 1 MiB: not exported"; }))
        << bottom_text(u);
    u.press("q");
    EXPECT_EQ(u.wait_exit(), 0);
}
