// Writes the sample game's archive folder.
//   make_demo OUTPUT_DIR SOURCE_DIR
#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo OUTPUT_DIR [SOURCE_DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    return 0;
}
