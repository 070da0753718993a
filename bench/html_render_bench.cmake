# A 200 KB page parsed, laid out and painted into a memory DC.
suite_add_bench(html_render_bench LIBS platform_html)
