// The program the service ships as an application of kind 5: writes the arguments it was
// started with, one a line, to "<its own path>.args", so a test can see how it was started.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 1) return 1;
    std::ofstream out(std::string(argv[0]) + ".args", std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    return out ? 0 : 1;
}
