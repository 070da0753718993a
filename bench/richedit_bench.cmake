# The chat view's rich edit: 2,000 appended chat lines with 200 pictures among them.
suite_add_bench(richedit_bench LIBS veneer)
