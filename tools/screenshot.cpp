// Renders real bivisor screens to SVG files for the README: it runs the
// binary in the end-to-end harness's pseudo-terminal on generated sample
// files, drives it with keys, and draws every cell it reads back (character,
// colours, bold). Usage: screenshot OUTPUT_DIRECTORY
#include "fixtures.h"
#include "term_session.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr double CELL_W = 8.4;
constexpr double CELL_H = 17.0;

const char *colour(int index, bool foreground) {
    static const char *PALETTE[] = {"#000000", "#c23621", "#25bc24", "#adad27",
                                    "#2c4bd6", "#d338d3", "#33bbc8", "#cbcccd"};
    if (index < 0 || index > 7) {
        return foreground ? "#d4d4d4" : "#1e1e1e"; // the terminal's own colours
    }
    return PALETTE[index];
}

std::string escape_xml(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void write_svg(const term_session &t, const std::string &path) {
    std::ofstream out(path);
    const double width = t.cols() * CELL_W;
    const double height = t.rows() * CELL_H;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"" << colour(-1, false) << "\"/>\n"
        << "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"14\">\n";
    for (int row = 0; row < t.rows(); ++row) {
        // Backgrounds in runs of one colour, then text in runs of one look.
        for (int col = 0; col < t.cols();) {
            const int bg = t.cell(row, col).bg;
            int end = col;
            while (end < t.cols() && t.cell(row, end).bg == bg) {
                ++end;
            }
            if (bg >= 0) {
                out << "<rect x=\"" << col * CELL_W << "\" y=\"" << row * CELL_H << "\" width=\""
                    << (end - col) * CELL_W << "\" height=\"" << CELL_H << "\" fill=\""
                    << colour(bg, false) << "\"/>\n";
            }
            col = end;
        }
        for (int col = 0; col < t.cols();) {
            const screen_cell first = t.cell(row, col);
            std::string text;
            int end = col;
            while (end < t.cols() && t.cell(row, end).fg == first.fg &&
                   t.cell(row, end).bold == first.bold) {
                text += t.cell(row, end).text;
                ++end;
            }
            if (text.find_first_not_of(' ') != std::string::npos) {
                out << "<text x=\"" << col * CELL_W << "\" y=\"" << (row + 0.78) * CELL_H
                    << "\" fill=\"" << colour(first.fg, true) << "\""
                    << (first.bold ? " font-weight=\"bold\"" : "")
                    << " xml:space=\"preserve\" textLength=\"" << (end - col) * CELL_W << "\">"
                    << escape_xml(text) << "</text>\n";
            }
            col = end;
        }
    }
    out << "</g>\n</svg>\n";
}

// Two builds of a small firmware image: text tables and code-like bytes, a
// patched region, a changed string, and a second image that is longer.
void make_samples(temp_dir &dir) {
    std::mt19937 random(7);
    std::string v1;
    const std::string strings = "BOOTLOADER v2.3 (c) 2026 Example Devices -- checksum ok; "
                                "config: uart=115200 flash=qspi mode=secure ";
    while (v1.size() < 48 * 1024) {
        if (random() % 3 == 0) {
            v1 += strings.substr(random() % 40, 24);
        } else {
            for (int i = 0; i < 40; ++i) {
                v1 += static_cast<char>(random() % 256);
            }
        }
    }
    v1.resize(48 * 1024);
    std::string v2 = v1;
    for (size_t i = 0x2a40; i < 0x2c00; ++i) {
        v2[i] = static_cast<char>(random() % 256);
    }
    const std::string version = "BOOTLOADER v2.4";
    for (size_t i = 0; i + version.size() < v2.size(); ++i) {
        if (v2.compare(i, 15, "BOOTLOADER v2.3") == 0 && i > 0x6000 && i < 0x9000) {
            v2.replace(i, version.size(), version);
        }
    }
    for (int i = 0; i < 6 * 1024; ++i) {
        v2 += static_cast<char>(random() % 256);
    }
    dir.file("firmware-1.3.bin", v1);
    dir.file("firmware-1.4.bin", v2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot OUTPUT_DIRECTORY\n");
        return 2;
    }
    const std::string out = argv[1];
    temp_dir dir;
    make_samples(dir);
    term_session t({"firmware-1.3.bin", "firmware-1.4.bin"}, 25, 80, "screen-256color", {}, nullptr,
                   dir.root());
    t.wait_until([&] { return t.text(24, 2, 5) == "Quit:"; });
    t.click(4, 61); // a map cell in the patched region
    t.settle(400);
    write_svg(t, out + "/mixed-view.svg");
    t.press("p"); // back to where the patched run starts
    t.press("v");
    t.press("m");
    for (int i = 0; i < 6; ++i) {
        t.press(keys::PAGE_UP);
    }
    write_svg(t, out + "/full-view.svg");
    t.send("q");
    if (t.wait_exit() != 0) {
        return 1;
    }
    // Hex and text together on rows of 16 bytes, which takes a wider terminal.
    term_session wide({"firmware-1.3.bin", "firmware-1.4.bin"}, 25, 120, "screen-256color", {},
                      nullptr, dir.root());
    wide.wait_until([&] { return wide.text(24, 2, 5) == "Quit:"; });
    wide.press("v");
    wide.press("t");
    wide.press("w");
    wide.press("g0x29c0\r");
    write_svg(wide, out + "/hex-text-view.svg");
    wide.send("q");
    if (wide.wait_exit() != 0) {
        return 1;
    }
    // The values panel where the patched region begins, in the full view in hex.
    term_session values({"firmware-1.3.bin", "firmware-1.4.bin"}, 25, 80, "screen-256color", {},
                        nullptr, dir.root());
    values.wait_until([&] { return values.text(24, 2, 5) == "Quit:"; });
    values.press("v");
    values.press("m");
    values.press("g0x2a40\r");
    values.press("x");
    write_svg(values, out + "/values-panel.svg");
    values.send("q");
    return values.wait_exit() == 0 ? 0 : 1;
}
