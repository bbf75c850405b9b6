// Renders the results page from a results file: `render_page RESULTS.json PAGE.html`.
// For the browser check and for looking at pages by hand; a fault in the file is one line
// on stderr and status 1, and no page.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "contest/outputs.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: render_page RESULTS.json PAGE.html\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "render_page: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    quvo::contest::ContestResults results;
    std::string error;
    if (!quvo::contest::read_results_json(text.str(), results, error)) {
        std::cerr << "render_page: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << quvo::contest::html_text(results);
    out.close();
    if (!out) {
        std::cerr << "render_page: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
