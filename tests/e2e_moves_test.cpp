// Moved and copied blocks as the listing names them: the fifth and sixth
// fields of `--list --align`, on pairs made here with their offsets known.
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>

TEST(ListMoves, MovedAndCopiedBlocksGetAFifthAndSixthField) {
    temp_dir dir;
    const std::string p = random_bytes(300000, 1);
    const std::string m = random_bytes(50000, 2);
    const std::string q = random_bytes(400000, 3);
    const std::string plain = random_bytes(100, 4);
    // m moved from after p to after q; 3 bytes inserted plainly; 100 bytes
    // inserted plainly and then a copy of p's bytes 1000 to 4000.
    const std::string a = dir.file("a", p + m + q);
    const std::string b = dir.file("b", p + q.substr(0, 100000) + "xyz" + q.substr(100000) + m +
                                            plain + p.substr(1000, 3000));
    const run_result r = run_plain({"--list", "--align", a, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0x493e0 50000 0x493e0 0 moved-to 0xaae63\n"
                     "0x6ddd0 0 0x61a80 3\n"
                     "0xb71b0 0 0xaae63 50000 moved-from 0x493e0\n"
                     "0xb71b0 0 0xb71b3 100\n"
                     "0xb71b0 0 0xb7217 3000 copy-of 0x3e8\n");
    EXPECT_EQ(r.err, "");
    // Nothing is named where the inserted bytes are new.
    const std::string c = dir.file("c", p + plain + m);
    const run_result n = run_plain({"--list", "--align", dir.file("d", p + m), c});
    EXPECT_EQ(n.out, "0x493e0 0 0x493e0 100\n");
}
