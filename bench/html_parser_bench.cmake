# With gumbo itself, to time its own parse of the same page beside the analyser.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTML_PARSER_BENCH_GUMBO REQUIRED IMPORTED_TARGET gumbo)
suite_add_bench(html_parser_bench LIBS promodesk_engine PkgConfig::HTML_PARSER_BENCH_GUMBO)
