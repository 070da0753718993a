# The scrolling panel: 5,000 items scrolled from top to bottom.
suite_add_bench(veneer_panel_bench LIBS veneer)
