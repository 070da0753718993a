# The marketing list control: 10,000 rows filled, scrolled to the bottom by the wheel, deleted.
suite_add_bench(workspace_list_bench LIBS promodesk_workspace)
