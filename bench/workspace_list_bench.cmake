# The marketing list control: 1,000 rows filled, then scrolled to the bottom by the wheel.
suite_add_bench(workspace_list_bench LIBS promodesk_workspace)
