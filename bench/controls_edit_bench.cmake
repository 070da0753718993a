# The edit control with a long single line: setting it, caret moves and typing at its end.
suite_add_bench(controls_edit_bench LIBS platform_controls)
