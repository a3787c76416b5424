// vantor-capture-manual TEMPLATE FILE: writes the capture tool's manual page
// from its template and the tool's own table of options (tools/capture/manual.h).
#include <cstdio>
#include <string>

#include "tools/capture/manual.h"
#include "tools/capture/outfile.h"

int main(int argc, char** argv) {
    using namespace vantor;
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantor-capture-manual TEMPLATE FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "vantor-capture-manual: cannot read %s\n", argv[1]);
        return 1;
    }
    // Written beside the page and renamed into place once whole.
    OutFile page;
    char message[600];
    if (!outfile_prepare(&page, argv[2], true, message, sizeof message)) {
        std::fprintf(stderr, "vantor-capture-manual: %s\n", message);
        std::fclose(in);
        return 1;
    }
    std::FILE* out = std::fopen(page.write_path.c_str(), "w");
    std::string error = "cannot write the page";
    bool ok = out && write_capture_manual(in, out, &error);
    ok = out && std::fclose(out) == 0 && ok;
    std::fclose(in);
    if (ok && outfile_commit(&page)) return 0;
    outfile_discard(&page);
    std::fprintf(stderr, "vantor-capture-manual: %s: %s\n", argv[1], error.c_str());
    return 1;
}
