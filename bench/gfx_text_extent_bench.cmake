# Per-character extents of a 10,000-character mixed line.
suite_add_bench(gfx_text_extent_bench LIBS platform_gfx)
