// The plain loop the listing is measured against: read both files in 1 MiB
// blocks with read(2) and compare each pair of blocks with memcmp, counting
// the differing bytes of blocks that differ. What any tool that compares two
// files must at least do.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: bivisor_read_loop FILE1 FILE2\n");
        return 2;
    }
    const int fa = open(argv[1], O_RDONLY);
    const int fb = open(argv[2], O_RDONLY);
    if (fa < 0 || fb < 0) {
        perror("bivisor_read_loop");
        return 2;
    }
    constexpr size_t BLOCK = size_t{1} << 20;
    std::vector<char> a(BLOCK), b(BLOCK);
    unsigned long long differ = 0;
    for (;;) {
        const ssize_t na = read(fa, a.data(), BLOCK);
        const ssize_t nb = read(fb, b.data(), BLOCK);
        if (na <= 0 || nb <= 0) {
            break;
        }
        const size_t n = static_cast<size_t>(na < nb ? na : nb);
        if (memcmp(a.data(), b.data(), n) != 0) {
            for (size_t i = 0; i < n; ++i) {
                differ += a[i] != b[i];
            }
        }
    }
    printf("%llu\n", differ);
    return 0;
}
