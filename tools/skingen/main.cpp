// skingen --product <skins-dir> | --fixture <skins-dir>: draws the pictures of a skin tree.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/skingen/skingen.h"

int main(int argc, char** argv) {
    // argc is tested first, so argv[1] is read only when it exists. Bad usage exits with 2, a
    // failed drawing with 1.
    if (argc != 3 || (std::strcmp(argv[1], "--product") != 0 && std::strcmp(argv[1], "--fixture") != 0)) {
        std::fprintf(stderr, "usage: skingen --product <skins-dir> | --fixture <skins-dir>\n");
        return 2;
    }
    const std::string dir = argv[2];
    // The check above leaves only two modes, so whatever is not --product here is --fixture.
    const bool ok = std::strcmp(argv[1], "--product") == 0 ? skingen::DrawProductSkins(dir)
                                                           : skingen::DrawFixtureSkins(dir);
    if (!ok) {
        std::fprintf(stderr, "skingen: could not write every picture under %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
